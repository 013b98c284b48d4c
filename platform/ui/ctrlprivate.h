// Shared by the control bookkeeping and the dialogs that make controls; the
// program never sees it.
#pragma once

#include <QString>
#include <QWidget>

namespace ui_detail {

// A line edit loads the whole font database when it is made. One that starts
// hidden stands as this light placeholder until the first look-up of its id,
// which puts the real edit in its place.
class DeferredEdit : public QWidget {
public:
    DeferredEdit(const QString& text, QWidget* parent)
        : QWidget(parent)
        , m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The control with the id among the parent's own children; a placeholder is
// handed back as it is.
QWidget* FindChildById(QWidget* parent, int nID);

}  // namespace ui_detail
