/*
 * Turns a printer's usage report into named counter updates and replaces the counter file on disk.
 * parseReport cuts the report at CR LF, picks one of three layouts by the number of lines and
 * fills a list of name and value pairs. takeReport in the header then locks mutex(), applies that
 * list to the caller's records and passes their text to writeFile, so parsing runs outside the
 * lock on local data. The helpers that read and print numbers depend on the locale that
 * parseReport sets around them.
 */
#include "TallyCounters.h"

#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "MLocale.h"
#include "MPaths.h"
#include "MScopedLocale.h"

namespace {

const std::size_t kMaxDeviceNameLength = 250;
// Template of the temporary file a counter file is written to first.
const char* const kTempName = ".tal.XXXXXX";

// These strings are the keys that apply() matches against the records as well as report names, so
// a changed spelling no longer finds its record.
const char* const kFront = "Receipt Lines Front";
const char* const kBack = "Receipt Lines Back";
const char* const kCuts = "Knife Cuts";
const char* const kHours = "Hours On";
const char* const kMaxTemp = "Max Temp Reached";

// The report's numbers are written with a decimal point whatever locale
// the process runs in; parse and format them in "C" on this thread only.
locale_t numericLocale()
{
    // Created at the first call and kept for the life of the process; callers borrow it and must
    // not free it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// atof of the text before pos (the whole text when pos is npos).
double numberBefore(const std::string& text, std::size_t pos)
{
    std::string number = pos == std::string::npos ? text : text.substr(0, pos);
    // atof skips leading blanks, stops at the first character that cannot belong to a number and
    // gives 0 when it finds no number.
    return atof(number.c_str());
}

std::string format(const char* fmt, double value)
{
    char buf[512];
    int n = snprintf(buf, sizeof buf, fmt, value);
    if (n < 0)
        return std::string();
    // n leaves out the closing NUL: 511 characters still fit the 512 bytes, 512 do not and take
    // the larger string below.
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    snprintf(&big[0], big.size(), fmt, value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

void add(std::vector<TALLY_RECORD>& updates, const char* name, const std::string& value)
{
    TALLY_RECORD r;
    r.name = name;
    r.value = value;
    updates.push_back(r);
}

// Paper length into 8-dot lines; the factors are the printer family's own.
bool paperLength(const std::string& text, std::string& value)
{
    static const struct {
        const char* unit;
        double factor;
    } units[] = {{"km", 8.0 * 1000 * 100}, {"mm", 8.0}, {"m", 8.0 * 100}};
    // Order matters: "m" is also found in "km" and "mm", so it is tried last. "1.5 km" gives 1.5 x
    // 800000 = "1200000.00", "250 mm" gives "2000.00".
    for (const auto& u : units) {
        std::size_t pos = text.find(u.unit);
        if (pos == std::string::npos)
            continue;
        float number = static_cast<float>(numberBefore(text, pos));
        value = format("%.2f", static_cast<double>(number) * u.factor);
        return true;
    }
    // Without a unit the length is unknown; nineLines then adds no update and the counter keeps
    // its value.
    return false;
}

std::string cutCount(const std::string& text)
{
    double v;
    std::size_t pos;
    // A 'k' or 'm' scales the number in front of it: "12k" gives "12000", "1.5m" gives "1500000".
    if ((pos = text.find('k')) != std::string::npos)
        v = numberBefore(text, pos) * 1000;
    else if ((pos = text.find('m')) != std::string::npos)
        v = numberBefore(text, pos) * 1000 * 1000;
    else
        v = numberBefore(text, std::string::npos);
    // A float holds whole numbers exactly up to 16777216; larger counts may be rounded to a
    // neighbour.
    float stored = static_cast<float>(v);
    return format("%.0f", stored);
}

std::string powerOnTime(const std::string& text, bool minutes)
{
    static const struct {
        const char* unit;
        double factor;  // 0: the value becomes 1, no number is read
    } units[] = {{"d", 1440}, {"min", 1}, {"h", 60}, {"mon", 43200}, {"s", 0}};
    if (minutes) {
        float value = 0;
        // There is no break: when several units occur in the text, the last match in table order
        // decides. "2 h" gives "120.00".
        for (const auto& u : units) {
            std::size_t pos = text.find(u.unit);
            if (pos == std::string::npos)
                continue;
            value = u.factor == 0 ? 1.0f : static_cast<float>(numberBefore(text, pos) * u.factor);
        }
        return format("%.2f", value);
    }
    // The number keeps its own unit here; the unit just marks where the number ends, so "2 h"
    // gives "2.00". With no unit found, last stays npos and the whole text is read.
    std::size_t last = std::string::npos;
    for (const auto& u : units) {
        std::size_t pos = text.find(u.unit);
        if (pos != std::string::npos)
            last = pos;
    }
    float value = static_cast<float>(numberBefore(text, last));
    return format("%.2f", value);
}

void nineLines(const std::vector<std::string>& lines, bool minutes,
               std::vector<TALLY_RECORD>& updates)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t colon = lines[i].find(':');
        if (colon == std::string::npos)
            continue;
        const std::string text = lines[i].substr(colon + 1);
        std::string value;
        // The position of the line picks the counter; the label before the first colon is not
        // compared.
        switch (i) {
        case 3:
            if (paperLength(text, value))
                add(updates, kFront, value);
            break;
        case 5:
            add(updates, kCuts, cutCount(text));
            break;
        case 7:
            add(updates, kHours, powerOnTime(text, minutes));
            break;
        case 8:
            add(updates, kMaxTemp, "0" + text);
            break;
        default:
            break;
        }
    }
}

} // namespace

const char* const TallyCounters::Names[TallyCounters::CounterCount] = {
    kFront, kBack, kCuts, kHours, "Flash Cycles", "Knife Jams", "Cover Openings", kMaxTemp};

std::mutex& TallyCounters::mutex()
{
    // Allocated and not deleted, so the mutex outlives static destruction and a thread still
    // running at exit can lock it.
    static std::mutex* m = new std::mutex;
    return *m;
}

bool TallyCounters::isValidDeviceName(const std::wstring& name)
{
    if (name.empty() || name.size() > kMaxDeviceNameLength)
        return false;
    for (wchar_t c : name) {
        unsigned long u = static_cast<unsigned long>(c);
        // A '/' would lead the path into another folder; the ranges are the C0 and C1 control
        // characters and DEL.
        if (c == L'/' || u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            return false;
    }
    return true;
}

std::wstring TallyCounters::filePath(const std::wstring& logicalDeviceName)
{
    if (!isValidDeviceName(logicalDeviceName))
        return std::wstring();
    const std::string folder = mutil::MPaths::get(mutil::MPaths::SystemFolder);
    std::wstring path;
    if (!mutil::MLocale::widen(folder.c_str(), -1, path))
        return std::wstring();
    // No separator is put between the two parts, so the folder has to end in one itself.
    path += logicalDeviceName;
    path += L".tal";
    return path;
}

std::vector<std::string> TallyCounters::splitLines(const mutil::MByteBuffer& report)
{
    std::string text;
    const unsigned char* bytes = report.getConstBuffer();
    const int len = report.length();
    for (int i = 0; bytes && i < len && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        // An empty line counts too, which matters because parseReport tells the layouts apart by
        // the number of lines.
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

bool TallyCounters::parseReport(const mutil::MByteBuffer& report, bool minutes,
                                bool allowFullLayout, std::vector<TALLY_RECORD>& updates)
{
    updates.clear();
    const std::vector<std::string> lines = splitLines(report);
    // Stays in force until the function returns, so it covers the parsing and formatting in
    // nineLines. The other two layouts copy their lines as text.
    mutil::MScopedLocale numeric(numericLocale());
    switch (lines.size()) {
    case 9:
        nineLines(lines, minutes, updates);
        return true;
    case 14:
        // Seven values: every counter but the back lines, which restart at 0.
        add(updates, kFront, lines[0]);
        add(updates, kBack, "0");
        // The report has no line for the back count, so lines run one behind Names: Names[2] takes
        // lines[1], Names[7] takes lines[6].
        for (int i = 2; i < CounterCount; ++i)
            add(updates, Names[i], lines[static_cast<std::size_t>(i - 1)]);
        return true;
    case 16:
        if (!allowFullLayout)
            return false;
        for (int i = 0; i < CounterCount; ++i)
            add(updates, Names[i], lines[static_cast<std::size_t>(i)]);
        return true;
    default:
        return false;
    }
}

bool TallyCounters::writeFile(const std::wstring& path, const std::string& content)
{
    if (path.empty())
        return false;
    std::string narrow;
    if (!mutil::MLocale::narrow(path.c_str(), static_cast<long>(path.size()), narrow) ||
        narrow.empty())
        return false;

    // Beside the counter file, so the rename replaces it in one step, but
    // under a short name of its own: the counter file's name with a suffix
    // can pass the longest name a file may have.
    const std::size_t slash = narrow.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : narrow.substr(0, slash + 1)) + kTempName;
    // mkostemp fills in the X's in place, so temp holds the real name for the rename and the
    // unlink below.
    int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file for its owner alone; this lets other users read it, whatever the
    // umask.
    bool ok = fchmod(fd, 0644) == 0;
    const char* p = content.data();
    std::size_t left = content.size();
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped; an
    // interrupting signal is no failure.
    while (ok && left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close can report a late write error, so its result counts before the rename puts the file in
    // place.
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), narrow.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}
