#pragma once
// What a collection run asks of the machine besides the steps: its priority, its
// privileges, the room on a disk, and the person's Ctrl+C.

#include <cstdint>
#include <functional>
#include <string>

// Below-normal priority and the backup, debug and security privileges; on a 32-bit
// process under 64-bit Windows the system folder becomes Sysnative.
void lowPriority();
// Enables one privilege of the process token; failures are silent.
void privilege(const std::string& name);
// Bytes free for the calling user on the disk that holds the path, or -1.
int64_t freeSpace(const std::string& path);

// Delivers Ctrl+C and Ctrl+Break to a task of their own, which calls `press` for each,
// one after the other; presses that come faster are queued, up to two. The task lives
// until the process ends.
void onInterrupt(std::function<void()> press);
