#pragma once
// The resource usage database (SRUM, SRUDB.dat): the hourly network traffic and disk use of
// each program, with the program and the user named through the database's id map. The
// file comes from the examined machine: it is read within bounds, damage becomes notes, and
// what was read before the damage is kept.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "records/srumrow.h"
#include "sys/randomaccess.h"

// The most ids read from the id map: a busy machine holds some thousands.
inline constexpr size_t srumIdsMax = 1'000'000;
// The most bytes of names held for them.
inline constexpr size_t srumIdBytesMax = 64 << 20;

// Reads the id map, then hands on each row of the network usage table, then each row of
// the application resource usage table. A program or user whose id the map does not hold is
// named "SRUM id" and the number. Gives the notes: a database that was not closed cleanly
// (read all the same), a table missing or cut short, values the reader refused.
std::vector<std::string> readSrum(randomAccess& db, const std::function<void(const srumNetwork&)>& network,
                                  const std::function<void(const srumResources&)>& resources);
