#include "sys/filekind.h"

using namespace winFile;

fileKind windowsKind(uint32_t attributes, uint32_t reparseTag) {
  if (attributes & attributeReparsePoint) {
    if (reparseTag == 0 || (reparseTag & tagNameSurrogate) != 0) return fileKind::link;
    switch (reparseTag) {
      case tagAfUnix:
      case tagLxFifo:
      case tagLxCharDevice:
      case tagLxBlockDevice:
        return fileKind::device;
      default:
        break;
    }
  }
  if (attributes & attributeDevice) return fileKind::device;
  if (attributes & attributeDirectory) return fileKind::directory;
  return fileKind::regular;
}

bool dataIsElsewhere(uint32_t attributes) {
  return (attributes & (attributeOffline | attributeRecallOnDataAccess)) != 0;
}
