#pragma once
// The filters of kit/file_filter.h in the Qt file dialog's syntax.
#include <QString>

namespace torvel::gui {

// "desc(*.a *.b);;..." from "desc |*.a;*.b|...".
QString FileDialogFilter(const QString& pairs);

}  // namespace torvel::gui
