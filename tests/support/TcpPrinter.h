#pragma once

// A simulated printer on one loopback address, port 9100. Another run of the
// same test may still hold the address for a moment: the server waits for it.
// Header only, for the tests that link the printer simulator.
#include <chrono>
#include <memory>
#include <string>

#include "PrinterSimulator.h"
#include "SimTcpServer.h"

namespace upostest {

struct TcpPrinter {
    explicit TcpPrinter(const std::string& address, psim::Family family = psim::Family::Receipt)
        : address(address), sim(family), server(new psim::SimTcpServer(sim, address, 9100, std::chrono::seconds(150)))
    {
    }
    std::string address;
    psim::PrinterSimulator sim;
    std::unique_ptr<psim::SimTcpServer> server;
};

} // namespace upostest
