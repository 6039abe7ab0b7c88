#pragma once
// Windows 11's Program Compatibility Assistant keeps, from 22H2 on, text files of programs
// started from the Explorer and of programs that ended badly, in C:\Windows\appcompat\pca:
//   PcaAppLaunchDic.txt  a line per program: "path|yyyy-mm-dd hh:mm:ss.fff", its last start;
//   PcaGeneralDb0.txt, PcaGeneralDb1.txt  a line per event, nine fields between '|' (see
//                        pcaEntry), the two files taking turns as the current one.
// Times are UTC. Windows writes UTF-16LE (with a byte order mark) or single bytes; both are
// read. Read from bytes already in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Real files hold some hundreds of lines; past these the rest is left with a note.
constexpr size_t pcaBytesMax = 16 << 20;
constexpr size_t pcaEntriesMax = 100'000;

struct pcaEntry {
  std::string path;   // the program, as the service wrote it (at times with %variables%)
  uint64_t time = 0;  // FILETIME ticks, UTC
  // The general database's other fields, in its order around time and path: the run status,
  // time, the kind of record, path, then the file's description, its vendor, its version,
  // the program's id (the key of its entry in Amcache's InventoryApplication), and the exit
  // code as a text ("Abnormal process exit with code 0xc0000005"). Empty for the launch list.
  std::string runStatus, kind, description, vendor, version, programId, exitCode;
};

struct pcaFile {
  std::vector<pcaEntry> entries;  // in the file's order
  // What was passed over: lines that did not read (counted, one note), the part past the caps.
  std::vector<std::string> notes;
};

// PcaAppLaunchDic.txt.
pcaFile readPcaLaunchList(std::span<const std::byte> bytes);
// PcaGeneralDb0.txt or PcaGeneralDb1.txt.
pcaFile readPcaGeneralDb(std::span<const std::byte> bytes);
