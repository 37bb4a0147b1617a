// The drawer's reading of status words, fed straight in as the shared device
// does, and the console tone's request argument.
#include <gtest/gtest.h>

#include "ModelInfo.h"
#include "OposDrawer.h"

namespace {

const int kOffline = 0x8000;

// A drawer in the middle of an enable: status processing runs, and with no
// event thread the queued status updates stay countable.
struct Follower {
    explicit Follower(int pinHigh, int powerNotify = 0)
    {
        d.OpenIfPinHigh = pinHigh;
        d.PowerNotify = powerNotify;
        d.enabling = 1;
    }
    int feed(int word)
    {
        int last = 0;
        return d.processPrintStatus(word, last);
    }
    int queued() { return d.eventManager.GetQueueLength(); }
    OposDrawer d;
};

TEST(DrawerStatus, DrawerPinReadsByOpenIfPinHigh)
{
    struct Case {
        int pinHigh, word, open;
    };
    const Case cases[] = {
        {0, 0, 1},
        {0, STS_DRAWER_PIN, 0},
        {1, 0, 0},
        {1, STS_DRAWER_PIN, 1},
        {0, STS_DRAWER_PIN | STS_PAPER_NEAR_END, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pinHigh " << c.pinHigh << " word " << c.word);
        Follower f(c.pinHigh);
        EXPECT_EQ(1, f.feed(c.word));
        EXPECT_EQ(c.open, f.d.DrawerOpened.load());
        EXPECT_EQ(c.open, f.d.lastDrawerState.load());
        EXPECT_EQ(c.open ? 2 : 0, f.d.openedEvent.Wait(0));
        EXPECT_EQ(c.open ? 0 : 2, f.d.closedEvent.Wait(0));
        EXPECT_EQ(1, f.queued());
    }
}

TEST(DrawerStatus, ChangesAreReportedOnceAndOfflineKeepsTheDrawerState)
{
    Follower f(0, 1);
    struct Step {
        int word;
        int opened;
        int power;
        int newEvents;
    };
    const Step steps[] = {
        {STS_DRAWER_PIN, 0, 2001, 2},  // power online, drawer closed
        {STS_DRAWER_PIN, 0, 2001, 0},  // the same word again
        {0, 1, 2001, 1},               // drawer opened
        {kOffline, 1, 2004, 1},        // offline: power only
        {kOffline | STS_DRAWER_PIN, 1, 2004, 0},
        {0, 1, 2001, 1},               // back online, drawer still open
        {STS_DRAWER_PIN, 0, 2001, 1},
    };
    int total = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE(i);
        const Step& s = steps[i];
        f.feed(s.word);
        total += s.newEvents;
        EXPECT_EQ(s.opened, f.d.DrawerOpened.load());
        EXPECT_EQ(s.power, f.d.PowerState.load());
        EXPECT_EQ(total, f.queued());
    }
}

TEST(DrawerStatus, WithoutPowerNotifyOnlyTheDrawerIsReported)
{
    Follower f(0, 0);
    f.feed(STS_DRAWER_PIN);
    f.feed(kOffline);
    f.feed(0);
    EXPECT_EQ(2, f.queued());
    EXPECT_EQ(2000, f.d.PowerState.load());
    EXPECT_EQ(0, f.d.lastOffline.load());
}

TEST(DrawerStatus, NothingHappensWhileNeitherEnabledNorEnabling)
{
    Follower f(0, 1);
    f.d.enabling = 0;
    EXPECT_EQ(1, f.feed(0));
    EXPECT_EQ(0, f.d.DrawerOpened.load());
    EXPECT_EQ(-1, f.d.lastOffline.load());
    EXPECT_EQ(0, f.queued());
}

TEST(DrawerStatus, ToneArgument)
{
    struct Case {
        long duration, frequency;
        unsigned long argument;
    };
    const Case cases[] = {
        {100, 1000, 0x006404A9UL},
        {5000, 50, 0x13885D37UL},
        {0, 20000, 59UL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.argument, OposDrawer::toneArgument(c.duration, c.frequency)) << c.duration << "/" << c.frequency;
}

} // namespace
