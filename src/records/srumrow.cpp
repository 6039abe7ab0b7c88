#include "records/srumrow.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& j, const srumNetwork& r) {
  j = nlohmann::ordered_json{{"app", r.App},
                             {"user", r.User},
                             {"time", r.Time},
                             {"bytes_sent", r.BytesSent},
                             {"bytes_received", r.BytesReceived},
                             {"interface_luid", r.InterfaceLuid}};
}

void to_json(nlohmann::ordered_json& j, const srumResources& r) {
  j = nlohmann::ordered_json{{"app", r.App},
                             {"user", r.User},
                             {"time", r.Time},
                             {"foreground_bytes_read", r.ForegroundBytesRead},
                             {"foreground_bytes_written", r.ForegroundBytesWritten},
                             {"background_bytes_read", r.BackgroundBytesRead},
                             {"background_bytes_written", r.BackgroundBytesWritten}};
}
