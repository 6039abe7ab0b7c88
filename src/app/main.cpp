#include "app/start.h"

int main() { return start(); }
