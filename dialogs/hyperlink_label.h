// A text that behaves like a web link: link, hover and visited colours, an underline while the
// pointer is over it, the hand cursor and the address as its tooltip. A click on a link without
// an address goes to the dialog (clicked()); a click on an address opens it in the browser and
// goes on to the dialog only for links of report kinds 2 and 3. The browser is never waited
// for: the desktop's verdict comes later (a failure is told then). The keyboard reaches it with Tab
// and activates it with Return, Enter or Space, as a click. A long text ends in an ellipsis.
#ifndef NVSE_DIALOGS_HYPERLINK_LABEL_H_
#define NVSE_DIALOGS_HYPERLINK_LABEL_H_

#include <QColor>
#include <string>

#include "elided_label.h"

namespace nvse::dialogs {

class HyperlinkLabel : public ElidedLabel {
    Q_OBJECT

  public:
    static constexpr QRgb kLinkColour = 0xff0000ee;     // RGB(0, 0, 238)
    static constexpr QRgb kVisitedColour = 0xff551a8b;  // RGB(85, 26, 139)
    static constexpr QRgb kHoverColour = 0xffff0000;    // RGB(255, 0, 0)
    // Underline modes.
    static constexpr int kUnderlineWhileHovered = -1;
    static constexpr int kUnderlineNever = 0;
    static constexpr int kUnderlineAlways = 1;

    explicit HyperlinkLabel(const QString& text, QWidget* parent = nullptr);

    // The address (bytes as the server sent them); also becomes the tooltip.
    void SetUrl(const std::string& url);
    const std::string& Url() const { return url_; }
    void SetUnderline(int mode);
    void SetLinkKind(int kind) { linkKind_ = kind; }
    int LinkKind() const { return linkKind_; }
    bool IsVisited() const { return visited_; }
    bool IsHovering() const { return hovering_; }
    QColor TextColour() const;
    bool IsUnderlined() const { return font().underline(); }

    // Opens the address in the browser without waiting for it; on failure tells the user
    // "Couldn't open URL". The link counts as visited either way.
    void Open();

  signals:
    void clicked();
    // The desktop's verdict on an Open().
    void openFinished(bool opened);

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void UpdateToolTip() override;

  private:
    // A click, or its key: the dialog's, or the address's.
    void Activate();
    void StartOpen(bool reachDialog);
    void SetHovering(bool hovering);
    void UpdateLook();

    std::string url_;
    int underline_ = kUnderlineWhileHovered;
    int linkKind_ = 0;
    bool hovering_ = false;
    bool visited_ = false;
    bool pressed_ = false;
};

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_HYPERLINK_LABEL_H_
