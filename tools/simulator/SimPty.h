#pragma once
// Serves a PrinterSimulator on a pseudo-terminal in raw mode. The serial and
// parallel transports open the slave side; the parallel one closes and
// reopens it around every read, so the master copes with no slave being open.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "PrinterSimulator.h"
#include "SimWakeFd.h"

namespace psim {

class SimPty {
 public:
  // With a link path, a symbolic link to the slave is made there (an existing
  // symbolic link is replaced; any other file is left alone and reported).
  // Throws std::runtime_error when the terminal cannot be set up.
  explicit SimPty(PrinterSimulator& sim, const std::string& linkPath = "");
  ~SimPty();
  SimPty(const SimPty&) = delete;
  SimPty& operator=(const SimPty&) = delete;

  // Name of the current slave, e.g. "/dev/pts/7". A drop makes a new one.
  std::string slaveName() const;
  const std::string& linkPath() const { return link_; }
  // Whether some process has the slave open now (the master reports a
  // hang-up while nobody has).
  bool slaveOpen() const;
  bool waitSlaveOpen(bool open, std::chrono::milliseconds timeout) const;
  void stop();

 private:
  void openTerminal();  // sets master_ and slave_
  void relink();
  void run();

  PrinterSimulator& sim_;
  std::string link_;
  int master_ = -1;
  SimWakeFd wake_;
  std::string slave_;
  mutable std::mutex nameM_;  // guards slave_, and master_ while a drop replaces it
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace psim
