/*
 * Checks the cache of synthesised audio, first alone and then inside a player. An entry is found
 * by its key and its text together, is costed by its samples and UTF-8 text, and gives way to
 * newer ones unless it belongs to the segment being played. The order of the entries is their
 * recency, so store() and a successful find() both decide what is evicted next. The last tests
 * look at sentences spoken as one group, whose single entry serves several segments.
 */
#include "player_harness.h"
#include "playback/synthesis_cache.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumavoce {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Keys made by a player over a 12-segment plan, stored into `cache` (or the player's own).
struct CacheFixture {
    CacheFixture()
    {
        plan = makePlan(12);
        h.player->load({.plan = plan, .fallbackEngine = h.fallback});
        // The cache cannot ask the player where it is, so each store() is told which segment to
        // spare.
        spared = SparedSegment{plan.documentID, 0, plan.segments[0].id};
    }

    SynthesisCacheKey key(qint64 lower, qint64 upper = -1) const
    {
        // Without an upper bound the range covers one segment, since the upper end is exclusive.
        return h.player->cacheKey(SegmentIndexRange{lower, upper < 0 ? lower + 1 : upper});
    }
    bool store(const SynthesisCacheKey& k, const QString& text, qsizetype samples = 100)
    {
        // Samples cost 4 bytes each, so the default of 100 comes to 400 bytes before the text.
        return cache.store(QList<float>(samples, 0.1f), k, text, 24000, 0.5, spared);
    }
    bool storeInPlayer(const SynthesisCacheKey& k, const QString& text, qsizetype samples = 100)
    {
        return h.player->synthesisCache().store(QList<float>(samples, 0.1f), k, text, 24000, 0.5, std::nullopt);
    }
    // Lists the segments from the least to the most recently used entry.
    QList<qint64> cachedIndices() const
    {
        QList<qint64> indices;
        for (const SynthesisCacheEntry& entry : cache.entries())
            indices.append(entry.key.segmentIndex);
        return indices;
    }

    PlayerHarness h;
    ReadingPlan plan;
    SynthesisCache cache;
    // The player's position after loading.
    std::optional<SparedSegment> spared;
};

TEST(SynthesisCacheTest, CostLimitAndRefusedAudio)
{
    struct Case {
        const char* name;
        qsizetype samples;
        QString text;
        double rate;
        double seconds;
        bool stored;
    };
    // The limit is inclusive and covers samples and text together: 4194304 * 4 = 16777216 bytes
    // fit, while one more sample or a single letter does not.
    const QList<Case> cases{
        {"exactly 16 MiB", 4194304, "", 24000, 1, true},
        {"one sample more", 4194305, "", 24000, 1, false},
        {"one byte of text more", 4194304, "a", 24000, 1, false},
        {"NaN rate", 100, "t", nan, 1, false},
        {"zero rate", 100, "t", 0, 1, false},
        {"empty audio", 0, "t", 24000, 1, false},
        {"negative seconds", 100, "t", 24000, -1, false},
        {"NaN seconds", 100, "t", 24000, nan, false},
    };
    for (const Case& c : cases) {
        CacheFixture f;
        // Stored under the same key as the audio below: accepted audio must replace this entry,
        // and refused audio must leave it as it was.
        ASSERT_TRUE(f.store(f.key(0), "old"));
        const bool stored = f.cache.store(QList<float>(c.samples, 0.f), f.key(0), c.text, c.rate, c.seconds, f.spared);
        EXPECT_EQ(stored, c.stored) << c.name;
        ASSERT_EQ(f.cache.entries().size(), 1) << c.name;
        if (c.stored) {
            EXPECT_EQ(f.cache.bytes(), 16777216) << c.name;
        } else {
            EXPECT_EQ(f.cache.entries().front().text, "old") << c.name << ": the old entry stays";
            EXPECT_EQ(f.cache.bytes(), 400 + 3) << c.name;
        }
    }
    CacheFixture f;
    EXPECT_TRUE(f.store(f.key(0), QString::fromUtf16(u"\u00e9\u4e00\U0001F600"), 1));
    // One sample is 4 bytes; the three characters take 2, 3 and 4 bytes, 13 in all.
    EXPECT_EQ(f.cache.bytes(), 4 + 2 + 3 + 4) << "text is counted in UTF-8 bytes";
}

TEST(SynthesisCacheTest, EvictionSparesTheCurrentPosition)
{
    CacheFixture f;
    for (qint64 i = 0; i < 8; ++i)
        ASSERT_TRUE(f.store(f.key(i), QStringLiteral("t%1").arg(i)));
    // The ninth entry exceeds the limit of eight. Segment 0 is the oldest but spared, so segment 1
    // goes.
    ASSERT_TRUE(f.store(f.key(8), "t8"));
    EXPECT_EQ(f.cachedIndices(), (QList<qint64>{0, 2, 3, 4, 5, 6, 7, 8})) << "the current segment's entry is spared";

    // Everything older protected: eight keys of the current segment at other rates or voices.
    CacheFixture g;
    for (int i = 0; i < 8; ++i) {
        SynthesisCacheKey k = g.key(0);
        // A different voice makes a different key, so all eight entries can belong to segment 0.
        k.voiceID = QStringLiteral("voice%1").arg(i);
        ASSERT_TRUE(g.store(k, "t"));
    }
    SynthesisCacheKey member = g.key(11);
    member.continuationMemberIDs = {g.plan.segments[11].id, g.plan.segments[0].id};
    // The limit of eight holds even when every entry is protected: after this ninth one the count
    // is still eight.
    EXPECT_TRUE(g.store(member, "protected too"));
    EXPECT_EQ(g.cache.entries().size(), 8) << "a member list naming the current segment protects it";
    // Returns true although the entry is evicted at once, so success does not promise that the
    // audio can be found afterwards.
    ASSERT_TRUE(g.store(g.key(5), "new"));
    EXPECT_FALSE(g.cachedIndices().contains(5)) << "the new entry itself goes";
    EXPECT_EQ(g.cache.entries().size(), 8);

    // Without a position (or of another book) the oldest entry goes.
    for (const std::optional<SparedSegment>& spared :
         {std::optional<SparedSegment>(), std::optional(SparedSegment{QUuid::createUuid(), 0, QStringLiteral("s0")})}) {
        CacheFixture n;
        n.spared = spared;
        for (qint64 i = 0; i < 9; ++i)
            ASSERT_TRUE(n.store(n.key(i), QStringLiteral("t%1").arg(i)));
        EXPECT_EQ(n.cachedIndices(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST(SynthesisCacheTest, OneEntryPerKeyAndRecency)
{
    CacheFixture f;
    ASSERT_TRUE(f.store(f.key(1), "first"));
    // Replaces the entry and its cost instead of adding to them: 400 bytes and the 6 of "second".
    ASSERT_TRUE(f.store(f.key(1), "second"));
    EXPECT_EQ(f.cache.entries().size(), 1);
    EXPECT_EQ(f.cache.bytes(), 400 + 6);

    EXPECT_FALSE(f.cache.contains(f.key(1), "other"));
    EXPECT_EQ(f.cache.entries().size(), 1) << "asking whether it holds a text changes nothing";
    // Unlike contains(), find() changes the cache. A key whose text differs is out of date, and
    // its entry is removed.
    EXPECT_FALSE(f.cache.find(f.key(1), "other"));
    EXPECT_TRUE(f.cache.entries().isEmpty()) << "a miss purges the key's older text";
    EXPECT_EQ(f.cache.bytes(), 0);

    ASSERT_TRUE(f.store(f.key(1), "a"));
    ASSERT_TRUE(f.store(f.key(2), "b"));
    EXPECT_TRUE(f.cache.contains(f.key(1), "a"));
    const auto hit = f.cache.find(f.key(1), "a");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->synthesisSeconds, 0.5);
    EXPECT_EQ(f.cachedIndices(), (QList<qint64>{2, 1})) << "a hit moves to the recent end";

    SynthesisCacheKey nearlyOne = f.key(2);
    // The rate is compared bit by bit, so the next float above 1 is another key. The miss must not
    // purge the entry stored at rate 1, which the following lookup still finds.
    nearlyOne.rateBits = std::bit_cast<quint32>(1.0000001f);
    EXPECT_FALSE(f.cache.find(nearlyOne, "b"));
    EXPECT_TRUE(f.cache.find(f.key(2), "b"));

    // A single segment has no member list; a group names all of its members, which keeps the two
    // kinds of key apart.
    EXPECT_TRUE(f.key(3).continuationMemberIDs.isEmpty());
    EXPECT_EQ(f.key(3, 5).continuationMemberIDs, (QList<QString>{"s3", "s4"}));
}

TEST(SynthesisCacheTest, OnlyClearMakesEarlierWorkStale)
{
    CacheFixture f;
    ASSERT_TRUE(f.store(f.key(1), "a"));
    const Generation::Ticket before = f.cache.generation();
    // Drops the entries but leaves the generation alone, while clear() below also moves the
    // generation on.
    f.cache.discardEntries();
    EXPECT_TRUE(f.cache.entries().isEmpty());
    EXPECT_TRUE(f.cache.isCurrent(before)) << "a trim keeps a prefetch in flight";

    ASSERT_TRUE(f.store(f.key(1), "a"));
    f.cache.clear();
    EXPECT_TRUE(f.cache.entries().isEmpty());
    EXPECT_EQ(f.cache.bytes(), 0);
    EXPECT_FALSE(f.cache.isCurrent(before)) << "a prefetch started before the clear is stale";
}

TEST(SynthesisCacheTest, TrimKeepsOnlyTheCurrentPosition)
{
    CacheFixture f;
    ReadingPlan plan = makePlan(6);
    // Segment 3 continues the sentence of segment 2, so the two are synthesised together as the
    // range from 2 up to, but not including, 4.
    plan.segments[3].continuesPreviousSentence = true;
    f.h.player->load({.plan = plan, .fallbackEngine = f.h.fallback});
    const auto group = ContinuationSynthesis::group(plan.segments, 2, 6);
    ASSERT_EQ(group.range, (SegmentIndexRange{2, 4}));
    ASSERT_TRUE(f.storeInPlayer(f.h.player->cacheKey(group), group.text, 50));
    ASSERT_TRUE(f.storeInPlayer(f.key(1), plan.segments[1].spokenText));
    ASSERT_TRUE(f.storeInPlayer(f.key(3), plan.segments[3].spokenText));
    // Records that segment 3 was spoken as part of the group. The trim goes by this record and
    // keeps the group's audio; the entry for segment 3 alone goes, as does that of segment 1.
    f.h.player->pipeline().continuationRendering().insert(3, group.range);
    f.h.player->setSegmentIndex(3);
    f.h.player->retainCachedAudioForCurrentSegment();
    const SynthesisCache& cache = f.h.player->synthesisCache();
    ASSERT_EQ(cache.entries().size(), 1);
    EXPECT_EQ(cache.entries().front().text, group.text);
    EXPECT_EQ(cache.bytes(), cache.entries().front().byteCost);

    // Nothing is cached for segment 5, so this trim empties the cache.
    f.h.player->setSegmentIndex(5);
    f.h.player->retainCachedAudioForCurrentSegment();
    EXPECT_TRUE(cache.entries().isEmpty());
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(SynthesisCacheTest, CachedContinuationGroup)
{
    CacheFixture f;
    ReadingPlan plan = makePlan(6);
    plan.segments[2].continuesPreviousSentence = true;
    plan.segments[3].continuesPreviousSentence = true;
    f.h.player->load({.plan = plan, .fallbackEngine = f.h.fallback});
    const auto group = ContinuationSynthesis::group(plan.segments, 1, 6);
    ASSERT_EQ(group.range, (SegmentIndexRange{1, 4}));
    ASSERT_TRUE(f.storeInPlayer(f.h.player->cacheKey(group), group.text));
    // Each member points to the whole range, which lets a lookup from the middle of the sentence
    // find the group.
    for (qint64 i = 1; i < 4; ++i)
        f.h.player->pipeline().continuationRendering().insert(i, group.range);

    EXPECT_EQ(f.h.player->cachedContinuationGroup(2, 6), group);
    // A limit equal to the end of the group, 4, is enough because the end is exclusive; a limit of
    // 3 would cut off the last member.
    EXPECT_EQ(f.h.player->cachedContinuationGroup(3, 4), group);
    EXPECT_EQ(f.h.player->cachedContinuationGroup(1, 6), std::nullopt) << "the group's first member";
    EXPECT_EQ(f.h.player->cachedContinuationGroup(2, 3), std::nullopt) << "a limit that cuts the group";
    EXPECT_EQ(f.h.player->cachedContinuationGroup(5, 6), std::nullopt) << "never rendered";

    plan.segments[2].spokenText = QStringLiteral("Changed.");
    f.h.player->load({.plan = plan, .fallbackEngine = f.h.fallback});
    // The old audio and the range records are put back after the load, so that the changed text is
    // the only reason left for a miss. The member IDs, and with them that part of the key, are the
    // same as before.
    ASSERT_TRUE(f.storeInPlayer(f.h.player->cacheKey(group), group.text));
    for (qint64 i = 1; i < 4; ++i)
        f.h.player->pipeline().continuationRendering().insert(i, group.range);
    EXPECT_EQ(f.h.player->cachedContinuationGroup(2, 6), std::nullopt) << "the text changed";
}

} // namespace
} // namespace lumavoce
