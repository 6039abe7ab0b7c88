#pragma once

#include <string>
#include <string_view>
#include <vector>

class step;

// The network configuration as the system's own programs print it, and the hosts file:
// "network/", with leads for port forwarding and for redirected update or security sites.
void stepNetConfig(step& s);

// True when the port-proxy listing holds a forwarding row.
bool portForwarding(std::string_view output);

// The lines of a hosts file that give an update or security site another address, trimmed
// and in their own case.
std::vector<std::string> redirectedSites(std::string_view hosts);
