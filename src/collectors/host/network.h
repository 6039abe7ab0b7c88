#pragma once

class step;

// The TCP and UDP endpoints with their owners: "connections.jsonl", the run's connection
// list and the leads of connections to the internet.
void stepNetwork(step& s);
