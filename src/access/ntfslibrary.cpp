#include "access/ntfslibrary.h"

#include <array>
#include <vector>

#include "access/bfiohandle.h"
#include "base/utf16.h"

error libError(const char* op, libfsntfs_error_t*& e) {
  std::array<char, 512> text{};
  std::string msg = "the NTFS reader failed";
  if (e && libfsntfs_error_sprint(e, text.data(), text.size()) > 0) {
    msg = text.data();
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == '.')) msg.pop_back();
  }
  libfsntfs_error_free(&e);
  return error{op, {}, 0, msg};
}

namespace {

// The n-unit UTF-16 text a library call writes, as UTF-8; "" when the call fails.
template <class call>
std::string textOf(size_t units, call get) {
  if (units == 0) return {};
  std::u16string text(units, u'\0');
  if (get(reinterpret_cast<uint16_t*>(text.data()), units) != 1) return {};
  text.resize(units - 1);
  return narrow(text);
}

}  // namespace

result<intptr_t*> ioHandleOver(randomAccess& disk) {
  return bfioHandleOver(disk, libbfio_handle_initialize, [](intptr_t* e) {
    auto* err = reinterpret_cast<libfsntfs_error_t*>(e);
    return libError("open", err);
  });
}

ntfsEntry entryOf(libfsntfs_file_entry_t* e, uint64_t index, std::span<const std::byte> record) {
  libfsntfs_error_t* err = nullptr;
  ntfsEntry out;
  out.index = index;
  std::vector<std::byte> fixed(record.begin(), record.end());
  bool intact = !fixed.empty() && applyFixups(fixed);
  if (intact) {
    ntfsRecordLayout layout = recordLayout(fixed);
    out.recordFlags = layout.flags;
    out.attributes = std::move(layout.attributes);
  }
  uint64_t ref = 0;
  if (libfsntfs_file_entry_get_file_reference(e, &ref, &err) == 1)
    out.sequence = static_cast<uint16_t>(ref >> 48);
  libfsntfs_error_free(&err);
  out.inUse = libfsntfs_file_entry_is_allocated(e, &err) == 1;
  libfsntfs_error_free(&err);
  out.damaged = libfsntfs_file_entry_is_corrupted(e, &err) == 1 || !intact;
  libfsntfs_error_free(&err);
  uint64_t base = 0;
  out.extension = libfsntfs_file_entry_get_base_record_file_reference(e, &base, &err) == 1 && base != 0;
  out.base = base & 0xFFFFFFFFFFFFULL;
  libfsntfs_error_free(&err);
  uint32_t flags = 0;
  if (libfsntfs_file_entry_get_file_attribute_flags(e, &flags, &err) == 1)
    out.directory = (flags & LIBFSNTFS_FILE_ATTRIBUTE_FLAG_DIRECTORY) != 0;
  libfsntfs_error_free(&err);
  if (libfsntfs_file_entry_has_directory_entries_index(e, &err) == 1) out.directory = true;
  libfsntfs_error_free(&err);
  size64_t size = 0;
  if (!out.directory && libfsntfs_file_entry_get_size(e, &size, &err) == 1)
    out.size = static_cast<int64_t>(size);
  libfsntfs_error_free(&err);

  // The library lists the attributes of the entry's own record first, in the record's
  // order; while the types agree, the record's numbers belong to the library's attributes.
  bool inStep = true;
  int attributes = 0;
  if (libfsntfs_file_entry_get_number_of_attributes(e, &attributes, &err) != 1) libfsntfs_error_free(&err);
  for (int i = 0; i < attributes; i++) {
    libfsntfs_attribute_t* a = nullptr;
    if (libfsntfs_file_entry_get_attribute_by_index(e, i, &a, &err) != 1) {
      libfsntfs_error_free(&err);
      inStep = false;
      continue;
    }
    uint32_t type = 0;
    (void)libfsntfs_attribute_get_type(a, &type, &err);
    libfsntfs_error_free(&err);
    auto at = static_cast<size_t>(i);
    inStep = inStep && at < out.attributes.size() && out.attributes[at].type == type;
    if (type == LIBFSNTFS_ATTRIBUTE_TYPE_STANDARD_INFORMATION) {
      out.standard.present = true;
      (void)libfsntfs_standard_information_attribute_get_creation_time(a, &out.standard.created, nullptr);
      (void)libfsntfs_standard_information_attribute_get_modification_time(a, &out.standard.modified,
                                                                           nullptr);
      (void)libfsntfs_standard_information_attribute_get_entry_modification_time(a, &out.standard.changed,
                                                                                 nullptr);
      (void)libfsntfs_standard_information_attribute_get_access_time(a, &out.standard.accessed, nullptr);
      (void)libfsntfs_standard_information_attribute_get_file_attribute_flags(a, &out.fileFlags, nullptr);
      (void)libfsntfs_standard_information_attribute_get_owner_identifier(a, &out.owner, nullptr);
    } else if (type == LIBFSNTFS_ATTRIBUTE_TYPE_FILE_NAME) {
      ntfsName n;
      size_t units = 0;
      if (libfsntfs_file_name_attribute_get_utf16_name_size(a, &units, nullptr) == 1)
        n.name = textOf(units, [&](uint16_t* text, size_t size) {
          return libfsntfs_file_name_attribute_get_utf16_name(a, text, size, nullptr);
        });
      uint64_t parent = 0;
      if (libfsntfs_file_name_attribute_get_parent_file_reference(a, &parent, nullptr) == 1) {
        n.parent = parent & 0xFFFFFFFFFFFFULL;
        n.parentSequence = static_cast<uint16_t>(parent >> 48);
      }
      (void)libfsntfs_file_name_attribute_get_name_space(a, &n.space, nullptr);
      n.times.present = true;
      (void)libfsntfs_file_name_attribute_get_creation_time(a, &n.times.created, nullptr);
      (void)libfsntfs_file_name_attribute_get_modification_time(a, &n.times.modified, nullptr);
      (void)libfsntfs_file_name_attribute_get_entry_modification_time(a, &n.times.changed, nullptr);
      (void)libfsntfs_file_name_attribute_get_access_time(a, &n.times.accessed, nullptr);
      (void)libfsntfs_file_name_attribute_get_file_attribute_flags(a, &n.fileFlags, nullptr);
      if (inStep) n.attribute = out.attributes[at].id;
      out.names.push_back(std::move(n));
    }
    libfsntfs_attribute_free(&a, nullptr);
  }

  int streams = 0;
  if (libfsntfs_file_entry_get_number_of_alternate_data_streams(e, &streams, &err) != 1)
    libfsntfs_error_free(&err);
  for (int i = 0; i < streams; i++) {
    libfsntfs_data_stream_t* s = nullptr;
    if (libfsntfs_file_entry_get_alternate_data_stream_by_index(e, i, &s, &err) != 1) {
      libfsntfs_error_free(&err);
      continue;
    }
    size_t units = 0;
    if (libfsntfs_data_stream_get_utf16_name_size(s, &units, nullptr) == 1 && units > 0) {
      std::string name = textOf(units, [&](uint16_t* text, size_t size) {
        return libfsntfs_data_stream_get_utf16_name(s, text, size, nullptr);
      });
      if (!name.empty()) out.streams.push_back(std::move(name));
    }
    libfsntfs_data_stream_free(&s, nullptr);
  }
  return out;
}
