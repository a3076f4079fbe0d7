#pragma once

// The store's real services that need nothing of the application: no user file, no sound, no
// resource shipped beside the program.

#include "library/store/store_services.h"

#include <memory>

namespace lumavoce {

class EPUBExtractorWorker;

// The presentation builder over the reader's builder, the author metadata, the extractors, the
// managed-copy importer, the highlight store, no storefront, and the system voices. What only the
// application has (its data folder and preferences, the packs and their engines, the built-in
// English voice, the start cue and the player on the sound card) is left to a derived factory:
// the application's, or a test's recording one.
class StandardStoreServices : public StoreServices {
public:
    StandardStoreServices();
    ~StandardStoreServices() override;

    std::unique_ptr<PresentationBuilderService> presentationBuilder(const PresentationBuilderConfiguration&) override;
    std::unique_ptr<DocumentAuthorMetadata> authorMetadata() override;
    StoreExtractors extractors(const PDFExtractor::Configuration& pdf, const EPUBExtractorConfiguration& epub) override;
    std::unique_ptr<DocumentImporterService> documentImporter(const QString&, qint64) override;
    std::unique_ptr<HighlightStoreService> highlightStore(const QString&) override;
    // There is no storefront on Linux: the default provider answers none.
    StorefrontProvider defaultStorefrontProvider() override;
    TTSEngineRef systemEngine(const QString& languageTag) override;
    QCoro::Task<bool> systemVoiceReads(QString languageTag) override;

private:
    std::unique_ptr<EPUBExtractorWorker> m_authorEPUB;
};

} // namespace lumavoce
