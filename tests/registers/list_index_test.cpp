// The index beside a register's list must answer every lookup as a scan of the list
// from the front would, and leave the list exactly as the plain list operations would,
// whatever mix of appends, removals in the middle, duplicates and outside changes.

#include "tests/support/qt_printers.h"

#include "registers/list_index.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QString self(const QString &entry) { return entry; }

using Index = ListIndex<QString, QString, self>;

TEST(ListIndexTest, RandomSequencesAgreeWithThePlainList)
{
    QRandomGenerator random(31);
    for (int round = 0; round < 40; ++round) {
        Index index;
        QStringList list;
        QStringList plain;
        // Few names, so that duplicates are common; more in later rounds.
        const int names = 2 + round * 5;
        auto randomName = [&] { return QStringLiteral("n%1").arg(random.bounded(names)); };
        for (int step = 0; step < 2000; ++step) {
            const int action = random.bounded(100);
            const QString name = randomName();
            if (action < 40) {
                index.append(list, name);
                plain.append(name);
            } else if (action < 70) {
                const int position = index.indexOf(list, name);
                ASSERT_EQ(position, plain.indexOf(name)) << "round " << round << " step " << step;
                if (position >= 0) {
                    index.removeAt(list, position);
                    plain.removeAt(position);
                }
            } else if (action < 80 && !plain.isEmpty()) {
                const int position = random.bounded(plain.size());
                index.removeAt(list, position);
                plain.removeAt(position);
            } else if (action < 83) {
                // Changed from outside, as the tests and benchmarks change the registers.
                list.append(name);
                plain.append(name);
            } else if (action == 83) {
                list = QStringList{name, randomName(), name};
                plain = list;
            } else if (action == 84) {
                list.clear();
                plain.clear();
            } else {
                ASSERT_EQ(index.indexOf(list, name), plain.indexOf(name))
                    << "round " << round << " step " << step;
            }
            ASSERT_EQ(list, plain) << "round " << round << " step " << step;
        }
    }
}

TEST(ListIndexTest, DuplicatesAreFoundAndRemovedFirstFirst)
{
    Index index;
    QStringList list;
    for (const char *name : {"a", "b", "a", "c", "a"})
        index.append(list, name);
    EXPECT_EQ(index.indexOf(list, "a"), 0);
    index.removeAt(list, 0);
    EXPECT_EQ(index.indexOf(list, "a"), 1);
    // A copy in the middle goes; the first copy stays first.
    index.removeAt(list, 3);
    EXPECT_EQ(list, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(index.indexOf(list, "a"), 1);
    EXPECT_EQ(index.indexOf(list, "c"), 2);
    index.removeAt(list, 1);
    EXPECT_EQ(index.indexOf(list, "a"), -1);
    EXPECT_EQ(index.indexOf(list, "c"), 1);
}

TEST(ListIndexTest, ManyRemovalsInTheMiddleKeepPositions)
{
    // Enough removals to drop the dead slots more than once.
    Index index;
    QStringList list;
    for (int n = 0; n < 1000; ++n)
        index.append(list, QString::number(n));
    for (int n = 0; n < 1000; n += 2)
        index.removeAt(list, index.indexOf(list, QString::number(n)));
    ASSERT_EQ(list.size(), 500);
    for (int n = 1; n < 1000; n += 2)
        ASSERT_EQ(index.indexOf(list, QString::number(n)), n / 2) << n;
    EXPECT_EQ(index.indexOf(list, "0"), -1);
}

TEST(ListIndexTest, AListEmptiedFromOutsideIsIndexedFromNothing)
{
    // Enough entries that the emptied list's tables are let go rather than cleared.
    Index index;
    QStringList list;
    for (int n = 0; n < 1100; ++n)
        index.append(list, QString::number(n));
    list.clear();
    index.append(list, "new");
    EXPECT_EQ(list, QStringList{"new"});
    EXPECT_EQ(index.indexOf(list, "new"), 0);
    index.append(list, "next");
    EXPECT_EQ(index.indexOf(list, "next"), 1);
    EXPECT_EQ(index.indexOf(list, "0"), -1);
    index.removeAt(list, 0);
    EXPECT_EQ(index.indexOf(list, "next"), 0);
    EXPECT_EQ(index.indexOf(list, "new"), -1);
}

TEST(ListIndexTest, ListsAroundTheScannedSizeAgreeWithThePlainList)
{
    // Lists that start at each size around the one below which the list is scanned,
    // then grow past it through the index, shrink through it and change from outside.
    constexpr int edge = Index::scannedSize;
    const struct {
        int startSize;
        int appends;
        int removals;
    } cases[] = {
        {0, edge, edge},         {0, edge + 1, edge + 1}, {1, edge, 2},
        {edge - 1, 1, 1},        {edge - 1, 2, edge + 1}, {edge, 1, edge + 1},
        {edge + 1, 0, edge + 1}, {edge + 1, edge, 3},     {3 * edge, 0, 3 * edge},
    };
    const auto name = [](int n) { return QStringLiteral("n%1").arg(n % 5); };
    for (const auto &c : cases) {
        Index index;
        QStringList list;
        for (int n = 0; n < c.startSize; ++n)
            list.append(name(n));
        const auto agree = [&](const char *when) {
            for (int n = 0; n < 6; ++n)
                ASSERT_EQ(index.indexOf(list, name(n)), list.indexOf(name(n)))
                    << "start " << c.startSize << ", " << when << ", " << name(n).toStdString();
        };
        agree("set from outside");
        for (int n = 0; n < c.appends; ++n) {
            const QString added = name(n + 2);
            QStringList expected = list;
            expected.append(added);
            index.append(list, added);
            ASSERT_EQ(list, expected) << "start " << c.startSize << ", append " << n;
            agree("after an append");
        }
        for (int n = 0; n < c.removals && !list.isEmpty(); ++n) {
            // From the middle and from the front in turn.
            const int position = n % 2 == 0 ? list.size() / 2 : 0;
            QStringList expected = list;
            expected.removeAt(position);
            index.removeAt(list, position);
            ASSERT_EQ(list, expected) << "start " << c.startSize << ", removal " << n;
            agree("after a removal");
        }
        list.append(name(1));
        agree("appended to from outside");
        list = QStringList();
        for (int n = 0; n < 3 * edge; ++n)
            list.append(name(4));
        agree("assigned from outside");
        index.removeAt(list, 0);
        ASSERT_EQ(list.size(), 3 * edge - 1);
        agree("after a removal from the assigned list");
    }
}

} // namespace
