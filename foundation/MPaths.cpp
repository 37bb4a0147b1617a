#include "MPaths.h"

#include <mutex>

namespace mutil {

namespace {

const char* const kProduct[MPaths::Count] = {
    "/etc/",
    "/dev/ttyS%d",
    "/dev/lp%d",
    "/dev/tty10",
    "manufacturers.xml",
    "libQuennel.so",
    "libTarvash.so",
    "libusb-0.1.so.4",
    "/usr/lib/libusb-0.1.so.4",
};

struct Table {
    std::mutex lock;
    std::string value[MPaths::Count];
    Table() { fill(); }
    void fill() {
        for (int i = 0; i < MPaths::Count; ++i)
            value[i] = kProduct[i];
    }
};

Table& table() {
    static Table* t = new Table;  // never destroyed: paths are read until the process ends
    return *t;
}

bool valid(MPaths::Id id) { return id >= 0 && id < MPaths::Count; }

} // namespace

std::string MPaths::get(Id id) {
    if (!valid(id))
        return std::string();
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.value[id];
}

const char* MPaths::productValue(Id id) { return valid(id) ? kProduct[id] : ""; }

void MPaths::set(Id id, const std::string& value) {
    if (!valid(id))
        return;
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.value[id] = value;
}

void MPaths::reset() {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    t.fill();
}

} // namespace mutil
