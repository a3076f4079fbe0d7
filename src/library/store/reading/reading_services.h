#pragma once

// What reading a book needs from outside the store: the highlight files, the engines that may
// read a book (the built-in English one, the system voices) and the wall clock that stamps when
// a book was last opened. StoreServices inherits these; the part's tests hand in their own.
//
// Threads: called on the GUI thread.

#include "documents/source_page.h"
#include "foundation/result.h"
#include "reader/highlights/reader_highlight_error.h"
#include "speech/engine/tts_engine.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace lumavoce {

class HighlightStoreService {
public:
    virtual ~HighlightStoreService() = default;
    // Carries a book's highlights across pages extracted again (whitespace changes only).
    virtual Status<ReaderHighlightError> migrate(const QUuid& documentID, const QList<SourcePage>& oldPages,
                                                 const QList<SourcePage>& newPages);
    // Deletes the book's highlight file; a missing file is success.
    virtual Status<ReaderHighlightError> removeAll(const QUuid& documentID);
};

class ReadingServices {
public:
    virtual ~ReadingServices() = default;

    // A new built-in English neural engine, asked for at start-up and at every English book's
    // engine choice; none leaves English to the system voice alone.
    virtual TTSEngineRef englishEngine() = 0;
    // Whether the built-in English voice's model is in place. Without it the English engine cannot
    // prepare, so an English book opens with the system voice rather than failing over at Play.
    virtual bool englishVoiceInstalled() = 0;
    virtual TTSEngineRef systemEngine(const QString& languageTag) = 0;
    // Whether an installed system voice really reads the language (decided once per process, off
    // the GUI thread).
    virtual QCoro::Task<bool> systemVoiceReads(QString languageTag) = 0;
    // The wall clock that stamps `lastOpened`.
    virtual QDateTime currentDate() { return QDateTime::currentDateTimeUtc(); }
};

} // namespace lumavoce
