#include "collect/writable.h"

#include <gtest/gtest.h>

TEST(Writable, ClassifiesFoldersByWhoCanWriteThere) {
  struct {
    const char* path;
    const char* windows;
    const char* want;
  } cases[] = {
      {"", "C:\\Windows", ""},
      {"c:\\users\\bob\\appdata\\local\\temp\\x.exe", "C:\\Windows", "temp"},
      {"c:\\users\\bob\\appdata\\roaming\\x.exe", "C:\\Windows", "user"},
      {"c:\\users\\bob\\downloads\\x.exe", "C:\\Windows", "user"},
      {"d:\\downloads\\x.exe", "C:\\Windows", ""},  // a downloads folder outside the users folder
      {"c:\\programdata\\x.exe", "C:\\Windows", "temp"},
      {"e:\\programdata\\x.exe", "C:\\Windows", "temp"},
      {"c:\\programdata\\vendor\\x.exe", "C:\\Windows", ""},
      {"c:\\programdata\\", "C:\\Windows", ""},
      {"c:\\windows\\temp\\x.exe", "C:\\Windows", "temp"},
      {"d:\\winnt\\temp\\x.exe", "D:\\WINNT", "temp"},
      {"c:\\windows\\temp\\x.exe", "D:\\WINNT", ""},  // not this machine's Windows folder
      {"c:\\users\\public\\svchost.exe", "C:\\Windows", "temp"},
      {"c:\\$recycle.bin\\s-1-5-21\\x.exe", "C:\\Windows", "temp"},
      {"c:\\perflogs\\x.exe", "C:\\Windows", "temp"},
      {"c:\\windows\\system32\\svchost.exe", "C:\\Windows", ""},
      {"c:\\program files\\app\\app.exe", "C:\\Windows", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(writable(c.path, c.windows), c.want) << c.path << " with " << c.windows;
}
