// One small real call into every third-party library, so a broken install fails here
// with a plain message instead of deep inside a feature test.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cld2/public/compact_lang_det.h>
#include <espeak-ng/speak_lib.h>
#include <expat.h>
#include <mecab.h>
#include <onnxruntime_cxx_api.h>
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <zlib.h>

namespace {

// A one-page PDF with one line of Helvetica text; offsets in the cross-reference table
// are computed, so the file is valid without repair.
QByteArray onePagePdf(const QByteArray& text, const QByteArray& language)
{
    // Position fixes the object number: entry i is written as object i + 1, and the "2 0 R" style
    // references are written by hand to match. The font is pushed fourth, so the page names it "4
    // 0 R"; inserting or reordering an entry means renumbering these references.
    std::vector<QByteArray> objects;
    // The language is pasted in as raw PDF syntax, so the caller supplies the parentheses of a
    // string object, as in "(en-GB)".
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Lang " + language + " >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                      "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The text goes between parentheses without escaping, so it must not hold a backslash or an
    // unbalanced parenthesis. Position 72, 700 is in points from the bottom left of the 612 by 792
    // page, which puts the line near the top.
    const QByteArray stream = "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET";
    objects.push_back("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    QByteArray pdf = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the first digit of its number. The
        // header is 9 bytes long, so object 1 gets offset 9.
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The startxref value must be the position of the xref keyword itself, so it is read before
    // the table is appended.
    const qsizetype xref = pdf.size();
    // The count includes entry 0, the head of the free list, so five objects give "0 6".
    pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
    // Readers find entries by multiplying, so each must be exactly 20 bytes: ten digits, a space,
    // five digits, a space, the letter, then a space and a newline. Offset 9 becomes "0000000009
    // 00000 n ".
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

TEST(DependencyProbes, OnnxRuntimeRunsGeneratedAddModel)
{
    // The environment has to outlive the session, which the order of declaration ensures, as
    // locals are destroyed in reverse.
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "probe");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(2);
    Ort::Session session(env, LUMAVOCE_FIXTURE_DIR "/onnx/add.onnx", options);
    std::vector<float> a{1.0f, 2.5f, -3.0f};
    std::vector<float> b{0.5f, 0.5f, 3.0f};
    const std::vector<int64_t> shape{3};
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    std::vector<Ort::Value> inputs;
    // The tensors wrap the vectors' memory instead of copying it, so a and b must stay alive and
    // keep their size until Run has returned.
    inputs.push_back(Ort::Value::CreateTensor<float>(memory, a.data(), a.size(), shape.data(), shape.size()));
    inputs.push_back(Ort::Value::CreateTensor<float>(memory, b.data(), b.size(), shape.data(), shape.size()));
    // Names and values are paired by position: the first tensor pushed is fed to "a" and the
    // second to "b". The sum alone would not reveal a swap, since addition is symmetric.
    const char* inputNames[] = {"a", "b"};
    const char* outputNames[] = {"sum"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, inputs.data(), 2, outputNames, 1);
    ASSERT_EQ(outputs.size(), 1u);
    // Borrowed from outputs[0], so it is valid only while outputs lives.
    const float* sum = outputs[0].GetTensorData<float>();
    EXPECT_FLOAT_EQ(sum[0], 1.5f);
    EXPECT_FLOAT_EQ(sum[1], 3.0f);
    EXPECT_FLOAT_EQ(sum[2], 0.0f);
}

TEST(DependencyProbes, PopplerReadsTextAndQpdfReadsCatalog)
{
    const QByteArray pdf = onePagePdf("Hello probe", "(en-GB)");
    GError* error = nullptr;
    // GBytes takes its own copy here; the reference is given back once the document has been
    // released.
    GBytes* bytes = g_bytes_new(pdf.constData(), pdf.size());
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, &error);
    // The error is filled in only on failure, so the message checks it before reading.
    ASSERT_NE(document, nullptr) << (error ? error->message : "");
    ASSERT_EQ(poppler_document_get_n_pages(document), 1);
    PopplerPage* page = poppler_document_get_page(document, 0);
    char* text = poppler_page_get_text(page);
    // Trimmed so that a line break added by text extraction does not affect the comparison.
    EXPECT_EQ(QString::fromUtf8(text).trimmed(), QStringLiteral("Hello probe"));
    // The text is a GLib allocation owned by the caller and needs g_free, while the page and the
    // document are reference-counted objects.
    g_free(text);
    g_object_unref(page);
    g_object_unref(document);
    g_bytes_unref(bytes);

    QPDF qpdf;
    // QPDF reads from this buffer in place and resolves objects on demand, so pdf must outlive
    // qpdf. The name serves only as a description in messages.
    qpdf.processMemoryFile("probe.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle language = qpdf.getRoot().getKey("/Lang");
    ASSERT_TRUE(language.isString());
    // The parentheses were PDF syntax, so the decoded value comes back without them.
    EXPECT_EQ(language.getUTF8Value(), "en-GB");
    EXPECT_FALSE(qpdf.isEncrypted());
}

TEST(DependencyProbes, EspeakSynthesisesAWordIntoPcm)
{
    // The callback below is passed as a plain function pointer and so cannot capture; a static
    // local can be used without capture. Because it survives the test, it is cleared first for
    // repeated runs.
    static std::vector<float> samples;
    samples.clear();
    // The return value is the sample rate in Hz, or negative on failure. The null path selects the
    // default data directory.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    ASSERT_GT(rate, 0);
    // Returning 0 asks espeak-ng to continue. It also calls with a null wave to signal the end,
    // which the loop condition skips. Dividing by 32768 maps 16-bit samples to -1 up to just under
    // 1, so 16384 becomes 0.5.
    espeak_SetSynthCallback([](short* wave, int count, espeak_EVENT*) -> int {
        for (int i = 0; wave && i < count; ++i)
            samples.push_back(float(wave[i]) / 32768.0f);
        return 0;
    });
    ASSERT_EQ(espeak_SetVoiceByName("en"), EE_OK);
    const char* word = "hello";
    // The size counts the terminating NUL, so "hello" is passed as 6 bytes.
    ASSERT_EQ(espeak_Synth(word, std::strlen(word) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr),
              EE_OK);
    espeak_Synchronize();
    // At least a tenth of a second of audio: at a rate of 22050 that means more than 2205 samples.
    ASSERT_GT(samples.size(), size_t(rate / 10));
    for (float sample : samples)
        ASSERT_TRUE(std::isfinite(sample));
    espeak_Terminate();
}

TEST(DependencyProbes, MecabParsesWithTinyDictionary)
{
    // Pointing -r at /dev/null replaces the system's resource file with an empty one, so only the
    // dictionary given by -d counts.
    const std::string arguments = "-d " LUMAVOCE_FIXTURE_DIR "/mecab-tiny -r /dev/null";
    MeCab::Model* model = MeCab::createModel(arguments.c_str());
    ASSERT_NE(model, nullptr) << MeCab::getLastError();
    MeCab::Tagger* tagger = model->createTagger();
    MeCab::Lattice* lattice = model->createLattice();
    lattice->set_sentence("猫が好きです");
    ASSERT_TRUE(tagger->parse(lattice));
    std::vector<std::string> surfaces;
    // The list starts at the sentence-begin node and finishes with a sentence-end node; the status
    // test keeps both out of the surfaces.
    for (const MeCab::Node* node = lattice->bos_node(); node; node = node->next) {
        // A surface points into the sentence and has no NUL after the word, so the byte length
        // must be used. "猫" is 3 bytes in UTF-8.
        if (node->stat == MECAB_NOR_NODE || node->stat == MECAB_UNK_NODE)
            surfaces.emplace_back(node->surface, node->length);
    }
    EXPECT_EQ(surfaces, (std::vector<std::string>{"猫", "が", "好き", "です"}));
    // The tagger and lattice came from the model, so the model is deleted last.
    delete lattice;
    delete tagger;
    delete model;
}

TEST(DependencyProbes, Cld2TellsEnglishFromFrench)
{
    struct Case {
        const char* text;
        CLD2::Language expected;
    };
    const Case cases[] = {
        {"The quick brown fox jumps over the lazy dog while the farmer watches from the porch "
         "and wonders whether the rain will come before the harvest is finished this year.",
         CLD2::ENGLISH},
        {"Le renard brun rapide saute par-dessus le chien paresseux pendant que le fermier "
         "regarde depuis le porche et se demande si la pluie viendra avant la fin de la récolte.",
         CLD2::FRENCH},
    };
    for (const Case& c : cases) {
        bool reliable = false;
        // The length is in bytes, and the true says the text is plain, so no markup is skipped.
        // Detection is statistical, which is why the samples are full sentences.
        const CLD2::Language language = CLD2::DetectLanguage(c.text, int(std::strlen(c.text)), true, &reliable);
        EXPECT_EQ(language, c.expected) << c.text;
        EXPECT_TRUE(reliable);
    }
}

TEST(DependencyProbes, IcuRegexReportsUtf16Offsets)
{
    // The moon takes two UTF-16 units, so the space is at 2, "moon" at 3 to 6, U+2028 at 7 and
    // "sun" at 8. Counting code points instead would give 7.
    const QString text = QStringLiteral("\U0001F319 moon\u2028sun");
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* pattern = icu::RegexPattern::compile(icu::UnicodeString(u"(?m)^sun$"), 0, status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // A read-only alias of the QString's buffer, not a copy. The matcher in turn refers to
    // subject, so both text and subject must outlive it.
    const icu::UnicodeString subject(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    icu::RegexMatcher* matcher = pattern->matcher(subject, status);
    ASSERT_TRUE(matcher->find());
    EXPECT_EQ(matcher->start(status), text.indexOf(QStringLiteral("sun")));
    EXPECT_EQ(matcher->start(status), 8);
    delete matcher;
    delete pattern;

    // ICU calls do nothing when handed a status that already holds a failure, so each independent
    // check starts from U_ZERO_ERROR.
    status = U_ZERO_ERROR;
    icu::RegexPattern* broken = icu::RegexPattern::compile(icu::UnicodeString(u"(unclosed"), 0, status);
    EXPECT_TRUE(U_FAILURE(status));
    delete broken;
}

TEST(DependencyProbes, ExpatParsesADocument)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    int elements = 0;
    // Expat passes this pointer to the handlers as their first argument, which is how the
    // captureless lambda below reaches the counter.
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(
        parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); },
        [](void*, const XML_Char*) {});
    const char document[] = "<?xml version=\"1.0\"?><package><metadata/><spine/></package>";
    // XML_TRUE marks this as the last piece, so an element left open would be reported as an
    // error.
    EXPECT_EQ(XML_Parse(parser, document, int(std::strlen(document)), XML_TRUE), XML_STATUS_OK);
    // Empty-element tags also trigger the start handler: package, metadata and spine.
    EXPECT_EQ(elements, 3);
    XML_ParserFree(parser);
}

TEST(DependencyProbes, ZlibInflatesRawDeflate)
{
    const QByteArray original = QByteArray("chapter one, chapter two, chapter three. ").repeated(50);
    z_stream deflater{};
    // Negative window bits select raw deflate, without the zlib header and checksum, using a 32
    // KiB window. The inflating side must ask for the same format.
    ASSERT_EQ(deflateInit2(&deflater, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the worst-case size for these settings, so it is called after the init.
    // With that much room a single Z_FINISH call can complete the stream.
    QByteArray packed(int(deflateBound(&deflater, uLong(original.size()))), '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(original.constData()));
    deflater.avail_in = uInt(original.size());
    deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
    deflater.avail_out = uInt(packed.size());
    ASSERT_EQ(deflate(&deflater, Z_FINISH), Z_STREAM_END);
    // Cut to the bytes really written before they become the inflater's input.
    packed.resize(qsizetype(deflater.total_out));
    deflateEnd(&deflater);

    z_stream inflater{};
    ASSERT_EQ(inflateInit2(&inflater, -15), Z_OK);
    // Sized to exactly the 2050 original bytes (41 times 50), so reaching Z_STREAM_END below means
    // the stream's end was found within that room.
    QByteArray unpacked(original.size(), '\0');
    inflater.next_in = reinterpret_cast<Bytef*>(packed.data());
    inflater.avail_in = uInt(packed.size());
    inflater.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    inflater.avail_out = uInt(unpacked.size());
    EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
    inflateEnd(&inflater);
    EXPECT_EQ(unpacked, original);
}
