// The language a PDF without a language of its own is read in, from the import through the plan
// cache to the engines that open it: a language the text tells is kept, and a text that tells none
// (a guide whose prose is mixed with commands in Latin letters) asks for a choice instead of
// being read by the English voice.

#include "import_store_fixture.h"

#include "documents/language/reading_language.h"
#include "planning/model/reading_plan_cache.h"
#include "playback/continuous_player.h"

namespace lumavoce {
namespace {

const QString choiceNotice =
    QStringLiteral("This book's language information needs a choice. Open Settings → Reading → Book language.");

// Lines of a page, each a run in the given font file.
QByteArray bookPDF(const QStringList& lines, const QString& fontFile,
                   testing::PDFTestGlyphOrder order = testing::PDFTestGlyphOrder::logical)
{
    testing::PDFTestDocument document;
    testing::PDFTestPage page;
    double y = 720;
    for (const QString& line : lines) {
        testing::PDFTestRun run{line, 72, y, 11};
        run.fontFile = fontFile;
        run.order = order;
        page.runs.push_back(run);
        y -= 16;
    }
    document.pages.push_back(page);
    return document.build();
}

const QStringList english = {
    u"The lighthouse keeper climbed the narrow stairs every evening at dusk."_qs,
    u"He trimmed the wick, polished the great lens and lit the lamp."_qs,
    u"Ships passing the rocky point could see its beam for many miles."_qs,
    u"In winter the sea froze near the shore and the gulls went quiet."_qs,
    u"Each night he wrote in his logbook what the weather had been."_qs,
};
const QStringList german = {
    u"Der Leuchtturmwärter stieg jeden Abend die schmale Treppe hinauf."_qs,
    u"Er schnitt den Docht, putzte die große Linse und zündete die Lampe an."_qs,
    u"Schiffe, die an der felsigen Spitze vorbeifuhren, sahen das Licht weit."_qs,
    u"Im Winter fror das Meer am Ufer zu, und die Möwen wurden still."_qs,
    u"Jede Nacht schrieb er in sein Logbuch, wie das Wetter gewesen war."_qs,
};
const QStringList russian = {
    u"Смотритель маяка каждый вечер поднимался по узкой лестнице."_qs,
    u"Он подрезал фитиль, протирал большую линзу и зажигал лампу."_qs,
    u"Корабли, проходившие мимо скалистого мыса, видели свет издалека."_qs,
    u"Зимой море у берега замерзало, и чайки умолкали до весны."_qs,
    u"Каждую ночь он записывал в журнал, какая была погода."_qs,
};
const QStringList japanese = {
    u"灯台守は毎日夕方になると、狭い階段を上っていきました。"_qs,
    u"芯を切りそろえ、大きなレンズを磨いて、ランプに火をともしました。"_qs,
    u"岩の多い岬を通る船は、遠くからその光を見ることができました。"_qs,
    u"冬になると岸の近くの海が凍り、かもめも静かになりました。"_qs,
    u"毎晩、彼はその日の天気を航海日誌に書きとめました。"_qs,
};
const QStringList persian = {
    u"نگهبان فانوس دریایی هر شب از پله‌های باریک بالا می‌رفت."_qs,
    u"او فتیله را کوتاه می‌کرد، عدسی بزرگ را پاک می‌کرد و چراغ را روشن می‌کرد."_qs,
    u"کشتی‌هایی که از کنار دماغهٔ سنگی می‌گذشتند، نور آن را از دور می‌دیدند."_qs,
    u"در زمستان دریا نزدیک ساحل یخ می‌بست و مرغان دریایی خاموش می‌شدند."_qs,
    u"او هر شب در دفتر خود می‌نوشت که هوا چگونه بوده است."_qs,
};
// Guides to typesetting: prose with about a quarter of its letters in Latin commands.
const QStringList persianGuide = {
    u"برای نوشتن یک سند فارسی، ابتدا پروندهٔ تازه‌ای بسازید."_qs,
    u"در آغاز آن دستور \\documentclass{article} را بنویسید."_qs,
    u"سپس بستهٔ \\usepackage{xepersian} را بیاورید تا متن از راست به چپ چیده شود."_qs,
    u"قلم متن را با دستور \\settextfont{Vazirmatn} برگزینید."_qs,
    u"برای ساختن پروندهٔ نهایی، فرمان xelatex guide.tex را در پایانه اجرا کنید."_qs,
    u"اگر خطایی دیدید، پیام آن را با دقت بخوانید و بخش مربوط را درست کنید."_qs,
    u"بخش‌های سند را با \\section و \\subsection از هم جدا کنید."_qs,
    u"فهرست مطالب با \\tableofcontents ساخته می‌شود و شماره‌ها خودکار است."_qs,
    u"متن اصلی میان \\begin{document} و \\end{document} نوشته می‌شود."_qs,
};
const QStringList japaneseGuide = {
    u"新しい文書を作るには、まず先頭に \\documentclass{jlreq} と書きます。"_qs,
    u"次に \\usepackage{luatexja} を読み込むと、日本語の組版ができるようになります。"_qs,
    u"文書を組むには、端末で lualatex guide.tex を実行してください。"_qs,
    u"章や節は \\section と \\subsection で分け、目次は \\tableofcontents で作ります。"_qs,
    u"本文は \\begin{document} と \\end{document} の間に書きます。"_qs,
    u"わからないことがあれば、説明書をよく読んでから質問してください。"_qs,
    u"図や表を入れるときは、番号と見出しを付けておくと読みやすくなります。"_qs,
    u"長い文書は章ごとに別の原稿に分けて、最後に一つにまとめると便利です。"_qs,
    u"組み上がった文書は、印刷する前に画面で一度確かめておきましょう。"_qs,
};

class BookLanguage : public testing::ImportStore {
protected:
    void SetUp() override
    {
        m_latin = testing::rightToLeftTestFontFile();
        m_japanese = testing::japaneseTestFontFile();
        if (m_latin.isEmpty() || m_japanese.isEmpty())
            GTEST_SKIP() << "no font for Cyrillic, Persian or Japanese on this machine (scripts/setup installs them)";
        // espeak-ng's Japanese voice calls every kanji "Chinese letter": no voice reads Japanese.
        m_record->systemVoiceReads = [](const QString& tag) { return !tag.startsWith(u"ja"); };
        testing::ImportStore::SetUp();
    }

    const DocumentRecord* recordNamed(const QString& name)
    {
        for (const DocumentRecord* record : store().documents())
            if (record->displayName() == name)
                return record;
        return nullptr;
    }

    // Opens the book and waits until its engines are chosen.
    bool openBook(const DocumentRecord* record)
    {
        store().reading().preparePlayback(const_cast<DocumentRecord*>(record), false, false);
        return waitIdle() && store().player().plan() && store().player().plan()->documentID == record->id();
    }

    QString m_latin;
    QString m_japanese;
};

QString describe(const ResolvedReadingLanguage& language)
{
    switch (language.kind) {
    case ResolvedReadingLanguage::Kind::english:
        return QStringLiteral("english");
    case ResolvedReadingLanguage::Kind::mandarin:
        return QStringLiteral("mandarin");
    case ResolvedReadingLanguage::Kind::choiceRequired:
        return QStringLiteral("choiceRequired");
    case ResolvedReadingLanguage::Kind::unusable:
        return QStringLiteral("unusable");
    case ResolvedReadingLanguage::Kind::other:
        return QStringLiteral("other ") + language.tag;
    }
    return {};
}

TEST_F(BookLanguage, EachImportedBookResolvesToTheLanguageItsTextTells)
{
    using Order = testing::PDFTestGlyphOrder;
    struct Book {
        QString name;
        QStringList lines;
        QString font;
        Order order;
        QString resolved;
    };
    const std::vector<Book> books = {
        {u"Keeper-en"_qs, english, m_latin, Order::logical, u"english"_qs},
        {u"Keeper-de"_qs, german, m_latin, Order::logical, u"other de"_qs},
        {u"Keeper-ru"_qs, russian, m_latin, Order::logical, u"other ru"_qs},
        {u"Keeper-ja"_qs, japanese, m_japanese, Order::logical, u"other ja"_qs},
        // As most producers write right-to-left lines.
        {u"Keeper-fa"_qs, persian, m_latin, Order::visual, u"other fa"_qs},
        {u"Guide-fa"_qs, persianGuide, m_latin, Order::visual, u"choiceRequired"_qs},
        {u"Guide-ja"_qs, japaneseGuide, m_japanese, Order::logical, u"choiceRequired"_qs},
    };
    QList<QUrl> urls;
    for (const Book& book : books)
        urls.append(picked(book.name + u".pdf"_qs, bookPDF(book.lines, book.font, book.order)));
    store().imports().importFiles(urls);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), qsizetype(books.size()))
        << store().message().value_or(QString()).toStdString();

    auto folder = SafeDirectory::openRoot(dataRoot());
    ASSERT_TRUE(folder);
    for (const Book& book : books) {
        SCOPED_TRACE(book.name.toStdString());
        const DocumentRecord* record = recordNamed(book.name);
        ASSERT_TRUE(record);
        const auto plan = readReadingPlanCache(*folder, record->id());
        ASSERT_TRUE(plan) << plan.error().message().toStdString();
        // Every one of these texts was looked at: each plan holds what detection said.
        ASSERT_TRUE(plan->languageMetadata);
        EXPECT_EQ(describe(SpeechLanguagePolicy::resolveReadingLanguage(plan->languageMetadata)), book.resolved);
    }

    // Opened, a book whose language needs a choice is read by no voice and says why.
    for (const QString& name : {u"Guide-fa"_qs, u"Guide-ja"_qs}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(openBook(recordNamed(name)));
        EXPECT_EQ(store().player().engineID(), QStringLiteral("language.selection.required"));
        EXPECT_FALSE(store().player().fallbackEngine());
        EXPECT_EQ(store().player().fallbackNotice(), choiceNotice);
    }
    // A language no voice of this build reads is named, and nothing is offered to install.
    ASSERT_TRUE(openBook(recordNamed(u"Keeper-ja"_qs)));
    EXPECT_EQ(store().player().engineID(), QStringLiteral("apple.system.ja"));
    EXPECT_EQ(
        store().player().fallbackNotice(),
        QStringLiteral("The system voice cannot read Japanese text. No Japanese voice is included in this build."));
    ASSERT_TRUE(openBook(recordNamed(u"Keeper-en"_qs)));
    EXPECT_EQ(store().player().engineID(), QStringLiteral("apple.system")) << "no neural English voice here";
    EXPECT_FALSE(store().player().fallbackNotice());
}

// A plan cached before detection's answer without a tag was kept holds no metadata at all, which
// reads as English: its plan version is an old one, so the next opening plans the book again and
// it asks for a choice.
TEST_F(BookLanguage, APlanCachedWithoutTheDetectedAnswerIsPlannedAgainOnOpening)
{
    store().imports().importFiles(
        {picked(u"Guide-fa.pdf"_qs, bookPDF(persianGuide, m_latin, testing::PDFTestGlyphOrder::visual))});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(store().documents().size(), 1);
    const DocumentRecord* record = store().documents().first();
    auto folder = SafeDirectory::openRoot(dataRoot());
    ASSERT_TRUE(folder);
    auto plan = readReadingPlanCache(*folder, record->id());
    ASSERT_TRUE(plan);
    ReadingPlan old = *plan;
    old.languageMetadata.reset();
    old.planVersion = currentPlanVersion - 1;
    ASSERT_TRUE(writeReadingPlanCache(*folder, old));

    ASSERT_TRUE(openBook(record));
    EXPECT_EQ(store().player().engineID(), QStringLiteral("language.selection.required"));
    EXPECT_EQ(store().player().fallbackNotice(), choiceNotice);
    const auto replanned = readReadingPlanCache(*folder, record->id());
    ASSERT_TRUE(replanned);
    EXPECT_EQ(replanned->planVersion, currentPlanVersion);
    EXPECT_EQ(replanned->languageMetadata, std::optional(DocumentLanguageMetadata{}));
}

} // namespace
} // namespace lumavoce
