/*
 * Compares EPUBForegroundStyleIndex with the plain cascade in EPUBForegroundStyles, which serves
 * as the reference. Each round writes a random stylesheet, parses it once, builds the index from
 * the resulting rules and asks both for the colour of random elements. A second test covers an
 * index without rules.
 */
#include "documents/epub/xhtml/epub_foreground_style_index.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QStringList>

using namespace lumavoce;

// The index must give exactly the cascade's answer; random small vocabularies make many rules
// match the same element, so ties, importance and specificity are all exercised.
TEST(EPUBForegroundStyleIndex, AgreesWithTheCascade)
{
    // The fixed seed makes every run draw the same cases, so a failure can be repeated. Adding or
    // moving a draw changes all the cases after it.
    QRandomGenerator random(99);
    const QStringList tags{QStringLiteral("p"), QStringLiteral("span"), QStringLiteral("*"), QString()};
    // "C" and "c" are both present because class names are case-sensitive, and an index that
    // folded case would disagree with the cascade.
    const QStringList classes{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("c")};
    const QStringList colours{QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("inherit"),
                              QStringLiteral("#0f0"), QStringLiteral("bogus")};
    auto pick = [&random](const QStringList& list) { return list[int(random.bounded(list.size()))]; };

    for (int round = 0; round < 200; ++round) {
        QString sheet;
        // The upper bound is exclusive, so a sheet has 1 to 11 rule sets, each with 1 to 3
        // selectors.
        const int ruleSets = int(random.bounded(1, 12));
        for (int set = 0; set < ruleSets; ++set) {
            QStringList selectors;
            const int count = int(random.bounded(1, 4));
            for (int selector = 0; selector < count; ++selector) {
                QString text = pick(tags);
                // Ids are limited to k0 and k1, the same two that elements draw from, so id rules
                // match often.
                if (random.bounded(4) == 0)
                    text += QStringLiteral("#k") + QString::number(random.bounded(2));
                const int classCount = int(random.bounded(3));
                for (int index = 0; index < classCount; ++index)
                    text += u'.' + pick(classes);
                // An empty tag with neither id nor class would leave an empty selector, so it is
                // written as the universal one.
                selectors.append(text.isEmpty() ? QStringLiteral("*") : text);
            }
            sheet += selectors.join(u',') + QStringLiteral("{color:") + pick(colours)
                + (random.bounded(3) == 0 ? QStringLiteral("!important}") : QStringLiteral("}"));
        }
        EPUBForegroundStyles styles;
        styles.addStylesheet(sheet);
        const EPUBForegroundStyleIndex index(styles.rules);

        for (int element = 0; element < 20; ++element) {
            const QString name = random.bounded(2) ? QStringLiteral("p") : QStringLiteral("span");
            std::optional<QString> id;
            if (random.bounded(2))
                id = QStringLiteral("k") + QString::number(random.bounded(2));
            std::optional<QString> classAttribute;
            if (random.bounded(4)) {
                QStringList names;
                for (int count = int(random.bounded(4)); count > 0; --count)
                    names.append(pick(classes));
                // The leading space and the mixed separators exercise the splitting. The final x
                // sticks to the last name: a and b give " a \tbx", so that name matches no class
                // in the sheet.
                classAttribute = QStringLiteral(" ") + names.join(QStringLiteral(" \t")) + QStringLiteral("x");
            }
            std::optional<QString> style;
            if (random.bounded(4) == 0)
                style = QStringLiteral("color: ") + pick(colours)
                    + (random.bounded(2) ? QStringLiteral(" !important") : QString());
            // Half the elements have no parent colour, so an inherited result can also be nullopt.
            const std::optional<ReaderTextColor> parent =
                random.bounded(2) ? std::optional<ReaderTextColor>(ReaderTextColor{0.1, 0.2, 0.3, 1}) : std::nullopt;

            // Stops at the first disagreement and prints the sheet with the element's name, id and
            // classes.
            ASSERT_EQ(index.foregroundColor(name, id, classAttribute, style, parent),
                      EPUBForegroundStyles::foregroundColor(name, id, classAttribute, style, parent, styles.rules))
                << sheet.toStdString() << " / " << name.toStdString() << ' ' << id.value_or(QString()).toStdString()
                << " [" << classAttribute.value_or(QString()).toStdString() << "]";
        }
    }
}

TEST(EPUBForegroundStyleIndex, EmptyIndexGivesInlineOrParent)
{
    const EPUBForegroundStyleIndex index;
    const ReaderTextColor parent{0, 0, 1, 1};
    // No rule can match class a here, so the parent's colour comes through unchanged.
    EXPECT_EQ(index.foregroundColor(QStringLiteral("p"), std::nullopt, QStringLiteral("a"), std::nullopt, parent),
              parent);
    EXPECT_EQ(
        index.foregroundColor(QStringLiteral("p"), std::nullopt, std::nullopt, QStringLiteral("color: red"), parent),
        (ReaderTextColor{1, 0, 0, 1}));
}
