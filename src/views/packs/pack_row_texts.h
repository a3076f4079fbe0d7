#pragma once

// The language pack row's texts, looked up with localizedAppString (the interface language's
// table; an untranslated text shows as written).

#include <QString>

namespace lumavoce::packRowText {

QString install();
QString cancel();
QString installed();
QString remove();
QString options();
QString licensesAndNotices();
QString exportPack();
QString installingAccessibleName();
QString preparingCopy();
QString exportFailed();
QString removeQuestion();
QString removeAction();
QString removeMessage();
QString exportHeading();
QString exportExplanation();
QString shareCopy();
QString showInFileManager();
QString copySaveFailed();

} // namespace lumavoce::packRowText
