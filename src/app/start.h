#pragma once

// The program's entry: reads the process's arguments and returns the exit status.
int start();
