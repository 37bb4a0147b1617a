// Status and usage-report decoders of every model class, fed with printer
// replies. The first byte chooses the model and the decoder; the rest is
// what the printer sent.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "MByteBuffer.h"
#include "MException.h"
#include "MPaths.h"
#include "ModelInfo.h"
#include "Model_Halvo.h"
#include "Model_Kesta.h"
#include "Model_Lumo.h"
#include "Model_LumoII.h"
#include "Model_Orvel.h"
#include "Model_OrvelII.h"
#include "Model_Sarik.h"
#include "Model_Tevan.h"
#include "Model_Vimba.h"

namespace {

enum Decoder { StreamASB, WholeASB, RealTime, TallyAtOpen, TallyPolled, DecoderCount };

struct Subject {
    ModelInfo* model;
    bool kiosk;
    int asbLength;
    int wordMask; // every bit the model's decoders may set
};

const int kReceiptMask = STS_ASB_BIT0 | STS_DRAWER_PIN | STS_BUSY | STS_COVER_OPEN | STS_FEED_BUTTON |
                         STS_CUTTER_ERROR | STS_UNRECOVERABLE | STS_AUTO_RECOVERABLE | STS_PAPER_NEAR_END |
                         STS_PAPER_EMPTY | STS_ERROR;
const int kKioskMask = STS_PAPER_NEAR_END | STS_COVER_OPEN | STS_PAPER_EMPTY | STS_CUTTER_ERROR |
                       STS_JAM_PAPER_ERROR | STS_VOLTAGE_INVALID | STS_PAPER_STATION_JAM | STS_PRST_JAM |
                       STS_AUTO_PAPER_ON | STS_ERROR;

std::vector<Subject>* g_subjects;
std::string* g_folder;

void removeFolder()
{
    if (!g_folder)
        return;
    fuzz::removeTree(*g_folder);
}

Subject receipt(ModelInfo* m) { return Subject{m, false, 4, kReceiptMask}; }
Subject kiosk(ModelInfo* m, int len, int extra) { return Subject{m, true, len, kKioskMask | extra}; }

// A decoded word holds only the model's bits, and the error summary exactly
// when one of the error bits is set.
void checkWord(const Subject& s, int word, const char* what)
{
    FUZZ_CHECK(word >= 0, what);
    FUZZ_CHECK((word & ~s.wordMask) == 0, what);
    const bool errorBit = (word & (STS_ERROR_BITS & ~STS_ERROR)) != 0;
    FUZZ_CHECK(((word & STS_ERROR) != 0) == errorBit, what);
}

// The shared device offers received bytes one at a time: the class of a
// prefix never goes back from "not a message" or from "complete".
void streamASB(const Subject& s, const uint8_t* p, size_t n)
{
    mutil::MByteBuffer gathered;
    int previous = s.model->isASB(&gathered);
    FUZZ_CHECK(previous == 1, "isASB of no bytes");
    for (size_t i = 0; i < n && i < 64; ++i) {
        gathered.append(static_cast<unsigned char>(p[i]));
        const int c = s.model->isASB(&gathered);
        FUZZ_CHECK(c >= 0 && c <= 2, "isASB result");
        if (previous == 0)
            FUZZ_CHECK(c == 0, "isASB took back a rejection");
        if (previous == 2)
            FUZZ_CHECK(c == 2, "isASB took back a complete message");
        const int len = gathered.length();
        if (c == 2)
            FUZZ_CHECK(len >= s.asbLength, "isASB complete too early");
        if (c == 1)
            FUZZ_CHECK(len < s.asbLength, "isASB still incomplete at full length");
        int word = 12345;
        const int r = s.model->parseASB(&gathered, &word);
        FUZZ_CHECK(r == (c == 2 ? 1 : 0), "parseASB disagrees with isASB");
        if (r)
            checkWord(s, word, "parseASB word");
        else
            FUZZ_CHECK(word == -1, "parseASB failure leaves -1");
        previous = c;
    }
}

void wholeASB(const Subject& s, const mutil::MByteBuffer& b)
{
    int word = 12345;
    const int r = s.model->parseASB(&b, &word);
    FUZZ_CHECK(r == 0 || r == 1, "parseASB result");
    if (r)
        checkWord(s, word, "parseASB word");
    else
        FUZZ_CHECK(word == -1, "parseASB failure leaves -1");
    // No status pointer is the caller's business, not a crash.
    s.model->parseASB(&b, nullptr);
}

void realTime(const Subject& s, const mutil::MByteBuffer& b)
{
    int word = 12345;
    const int r = s.model->parseRTS(&b, &word);
    FUZZ_CHECK(r == 0 || r == 1, "parseRTS result");
    if (!r) {
        FUZZ_CHECK(word == -1, "parseRTS failure leaves -1");
        return;
    }
    FUZZ_CHECK(b.notEmpty(), "parseRTS decoded nothing");
    const int rtsMask = s.kiosk ? 0 : (STS_DRAWER_PIN | STS_BUSY);
    FUZZ_CHECK(word >= 0 && (word & ~rtsMask) == 0, "parseRTS word");
}

// A report either leaves the buffer whole or is taken (emptied); the
// counter list keeps its names and order either way.
void tally(const Subject& s, mutil::MByteBuffer& b, bool atOpen)
{
    std::vector<std::string> names;
    for (const TALLY_RECORD& r : s.model->tallyRecords)
        names.push_back(r.name);
    const mutil::MByteBuffer before(b);
    if (atOpen)
        s.model->GetTallyInfo(b);
    else
        s.model->UpdateTallyInfo(&b);
    const bool untouched = b.length() == before.length() &&
                           (b.isEmpty() || std::equal(b.getConstBuffer(), b.getConstBuffer() + b.length(),
                                                      before.getConstBuffer()));
    FUZZ_CHECK(untouched || b.isEmpty(), "report buffer changed but not taken");
    std::size_t i = 0;
    for (const TALLY_RECORD& r : s.model->tallyRecords) {
        FUZZ_CHECK(i < names.size() && r.name == names[i], "counter list changed");
        ++i;
    }
    FUZZ_CHECK(i == names.size(), "counter list changed");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The kiosk models write their counter file into the system folder:
    // keep it inside a folder of our own.
    g_folder = new std::string(fuzz::makeTempFolder("upos-fuzz-status"));
    mutil::MPaths::set(mutil::MPaths::SystemFolder, *g_folder + "/");
    atexit(removeFolder);

    g_subjects = new std::vector<Subject>{
        receipt(new Model_Orvel),
        receipt(new Model_Kesta),
        receipt(new Model_Sarik),
        receipt(new Model_Tevan),
        receipt(new Model_LumoII),
        receipt(new Model_Lumo),
        receipt(new Model_OrvelII),
        kiosk(new Model_Halvo, 4, 0),
        kiosk(new Model_Vimba, 8, STS_PAPER_MATCH),
    };
    for (Subject& s : *g_subjects) {
        s.model->logicalDeviceName = L"fuzz-" + s.model->modelName;
        s.model->InitTallyInfo();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<Subject>& subjects = *g_subjects;
    const unsigned sel = data[0];
    const Subject& s = subjects[sel % subjects.size()];
    const int decoder = static_cast<int>((sel / subjects.size()) % DecoderCount);
    const uint8_t* p = data + 1;
    const size_t n = size - 1;

    try {
        mutil::MByteBuffer bytes(p, static_cast<int>(n));
        switch (decoder) {
        case StreamASB: streamASB(s, p, n); break;
        case WholeASB: wholeASB(s, bytes); break;
        case RealTime: realTime(s, bytes); break;
        case TallyAtOpen: tally(s, bytes, true); break;
        case TallyPolled: tally(s, bytes, false); break;
        default: break;
        }
    } catch (mutil::MException* e) {
        delete e;
        FUZZ_CHECK(false, "decoder threw");
    } catch (...) {
        FUZZ_CHECK(false, "decoder threw");
    }
    return 0;
}
