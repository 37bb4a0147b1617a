#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "MByteBuffer.h"
#include "TALLY_RECORD.h"

// Usage counters of the kiosk printers: the counter names, the parser of
// the printer's usage report and the counter file. The models keep the
// counters themselves; every change to them and every file write happens
// under mutex(), since reports arrive on reader threads of any device of
// the model while a transport open resets them.
class TallyCounters {
public:
    enum { CounterCount = 8 };
    // Counter names in file order.
    static const char* const Names[CounterCount];

    static std::mutex& mutex();

    // A logical device name usable as a file name in the system folder:
    // non-empty, at most 250 characters, no '/', NUL or control character.
    static bool isValidDeviceName(const std::wstring& name);
    // System folder + name + ".tal"; empty when the name is not valid.
    static std::wstring filePath(const std::wstring& logicalDeviceName);

    // Parses a report into counter updates (name, new value) in the order
    // found. minutes: the power-on time is converted to minutes; else it
    // keeps the report's unit. allowFullLayout: the 16-line layout is
    // recognised. Returns false when the report is not a recognised layout.
    static bool parseReport(const mutil::MByteBuffer& report, bool minutes, bool allowFullLayout,
                            std::vector<TALLY_RECORD>& updates);

    // Sets each updated counter that the list holds; other names are dropped.
    template <class Records>
    static void apply(Records& records, const std::vector<TALLY_RECORD>& updates)
    {
        for (const TALLY_RECORD& u : updates)
            for (auto& r : records)
                if (r.name == u.name) {
                    r.value = u.value;
                    break;
                }
    }

    // The counter file: name=value CR LF per counter, then CR LF.
    template <class Records>
    static std::string fileContent(const Records& records)
    {
        std::string s;
        for (const auto& r : records) {
            s += r.name;
            s += '=';
            s += r.value;
            s += "\r\n";
        }
        s += "\r\n";
        return s;
    }

    // Replaces the file at path with content as a whole (temporary file
    // beside it, then rename). The path is converted in the calling
    // thread's locale. Returns false when nothing was written.
    static bool writeFile(const std::wstring& path, const std::string& content);

    // Takes a report into the counters and, when path is set, the counter
    // file, and empties the report. An unrecognised report changes nothing
    // and is kept.
    template <class Records>
    static void takeReport(Records& records, const std::wstring& path, mutil::MByteBuffer& report, bool minutes,
                           bool allowFullLayout)
    {
        std::vector<TALLY_RECORD> updates;
        if (!parseReport(report, minutes, allowFullLayout, updates))
            return;
        std::lock_guard<std::mutex> lock(mutex());
        apply(records, updates);
        if (!path.empty())
            writeFile(path, fileContent(records));
        report.setLen(0);
    }

    // Splits text (up to the first 0) into CR LF terminated lines; text
    // after the last CR LF is dropped.
    static std::vector<std::string> splitLines(const mutil::MByteBuffer& report);
};
