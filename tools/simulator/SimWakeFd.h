#pragma once

namespace psim {

// Wakes a server thread out of poll(): anyone may notify, the thread polls
// fd() and drains it.
class SimWakeFd {
 public:
  SimWakeFd();  // throws std::runtime_error
  ~SimWakeFd();
  SimWakeFd(const SimWakeFd&) = delete;
  SimWakeFd& operator=(const SimWakeFd&) = delete;

  int fd() const { return fd_; }
  void notify() const;
  void drain() const;

 private:
  int fd_;
};

}  // namespace psim
