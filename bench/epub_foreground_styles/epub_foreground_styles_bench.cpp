// Worst case of the colour cascade: the largest rule store a document may hold (512 rules of
// long class selectors), and elements with long class lists that pass most class tests, so
// that every rule is examined for every element.

#include "documents/epub/xhtml/epub_foreground_style_index.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace lumavoce;

namespace {

// Short class names so that one 128-byte selector holds as many classes as it can.
QString className(int index)
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
    return QString(alphabet[index % alphabet.size()]) + QString(alphabet[index / alphabet.size() % alphabet.size()]);
}

EPUBForegroundStyles worstCaseStyles()
{
    EPUBForegroundStyles styles;
    QString sheet;
    for (int set = 0; set < 16; ++set) {
        QStringList selectors;
        for (int selector = 0; selector < 32; ++selector) {
            // 42 classes of 3 bytes each: every rule needs all of them; the last differs per rule,
            // so only a few rules match and the rest fail on their final class.
            QString text = QStringLiteral("p");
            for (int index = 0; index < 41; ++index)
                text += u'.' + className(index);
            text += u'.' + className(100 + set * 32 + selector);
            selectors.append(text);
        }
        sheet += selectors.join(u',') + QStringLiteral(" { color: #%1 }\n").arg(set * 4 + 0x100, 3, 16);
        if (sheet.size() > 100000) {
            styles.addStylesheet(sheet);
            sheet.clear();
        }
    }
    styles.addStylesheet(sheet);
    return styles;
}

template<bool indexed>
void foregroundColorWorstCase(benchmark::State& state)
{
    const EPUBForegroundStyles styles = worstCaseStyles();
    const EPUBForegroundStyleIndex index(styles.rules);
    QStringList classes;
    for (int index = 0; index < 41; ++index)
        classes.append(className(index));
    const QString name = QStringLiteral("p");
    const std::optional<ReaderTextColor> parent = ReaderTextColor{0.2, 0.4, 0.6, 1};
    const int elements = int(state.range(0));
    for (auto _ : state) {
        int coloured = 0;
        for (int element = 0; element < elements; ++element) {
            const QString classAttribute = classes.join(u' ') + u' ' + className(100 + element % 600);
            const auto color = indexed ? index.foregroundColor(name, std::nullopt, classAttribute, std::nullopt, parent)
                                       : EPUBForegroundStyles::foregroundColor(name, std::nullopt, classAttribute,
                                                                               std::nullopt, parent, styles.rules);
            coloured += color != parent;
        }
        benchmark::DoNotOptimize(coloured);
    }
    state.counters["rules"] = double(styles.rules.size());
    state.SetItemsProcessed(state.iterations() * elements);
}

} // namespace

// The rule walk as written, for comparison, and the index the content reader uses.
BENCHMARK(foregroundColorWorstCase<false>)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(foregroundColorWorstCase<true>)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
