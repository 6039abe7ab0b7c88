#include "records/deletedfile.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const deletedFile& d) {
  j = nlohmann::ordered_json{{"path", d.Path},        {"size", d.Size},
                             {"deleted", d.Deleted},  {"index_file", d.IndexFile},
                             {"user_sid", d.UserSid}, {"drive", d.Drive}};
}
