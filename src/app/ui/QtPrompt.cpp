#include "app/ui/QtPrompt.h"

#include "common/Worker.h"
#include "common/ui/PostedPrompt.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "app/AppConstants.h"

namespace orvik {

namespace {
// The window frame's icon and buttons beside the caption, in pixels.
constexpr int kCaptionFrameAllowance = 140;
} // namespace

PromptAnswer QtPrompt::Show(std::u16string_view text, std::u16string_view caption, PromptIcon icon,
                            PromptButtons buttons) {
    if (m_board != nullptr && m_board->Exiting())
        return NothingAnswer(buttons);
    QMessageBox box(m_parent);
    // A box without a caption of its own carries the program's name, as the system's boxes do.
    box.setWindowTitle(caption.empty() ? ToQString(kTitleBase) : ToQString(caption));
    box.setText(ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case PromptIcon::Information: box.setIcon(QMessageBox::Information); break;
    case PromptIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptIcon::Question: box.setIcon(QMessageBox::Question); break;
    case PromptIcon::None: break;
    }
    switch (buttons) {
    case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    const struct {
        QMessageBox::StandardButton button;
        const char* text;
    } labels[] = {{QMessageBox::Ok, "确定"}, {QMessageBox::Cancel, "取消"}, {QMessageBox::Yes, "是(&Y)"},
                  {QMessageBox::No, "否(&N)"}};
    for (const auto& label : labels)
        if (QAbstractButton* b = box.button(label.button))
            b->setText(QString::fromUtf8(label.text));
    // A box as narrow as a short message would have its caption cut by the
    // window manager: it is made wide enough for the caption and the frame's
    // buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kCaptionFrameAllowance;
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    default: return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
    }
}

} // namespace orvik
