#include "pronunciation/english/lexicon/lexicon_word_tables.h"

namespace lumavoce {

const LexiconWordTables& lexiconWordTables()
{
    static const LexiconWordTables tables{
        {{QStringLiteral("%"), QStringLiteral("percent")},
         {QStringLiteral("&"), QStringLiteral("and")},
         {QStringLiteral("+"), QStringLiteral("plus")},
         {QStringLiteral("@"), QStringLiteral("at")}},
        {{QStringLiteral("."), QStringLiteral("dot")}, {QStringLiteral("/"), QStringLiteral("slash")}},
        {{QStringLiteral("$"), {QStringLiteral("dollar"), QStringLiteral("cent")}},
         {QStringLiteral("£"), {QStringLiteral("pound"), QStringLiteral("pence")}},
         {QStringLiteral("€"), {QStringLiteral("euro"), QStringLiteral("cent")}}},
        {QStringLiteral("st"), QStringLiteral("nd"), QStringLiteral("rd"), QStringLiteral("th")},
        {QStringLiteral("ing"), QStringLiteral("'d"), QStringLiteral("ed"), QStringLiteral("'s"), QStringLiteral("st"),
         QStringLiteral("nd"), QStringLiteral("rd"), QStringLiteral("th"), QStringLiteral("s")},
    };
    return tables;
}

} // namespace lumavoce
