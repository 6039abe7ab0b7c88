#include "collectors/traces/volumetraces.h"
#include "sys/volume.h"

void stepVolumeTraces(step& s) {
  collectVolumeTraces(s, {place(), volumeDevice(place().windows), openVolume, profiles()});
}
