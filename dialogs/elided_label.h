// A one-line label for texts that may be longer than the room it has (paths, web addresses):
// its size never follows its text, and a text that does not fit ends in an ellipsis, with the
// whole of it in the tooltip. text() is always the whole text.
#ifndef NVSE_DIALOGS_ELIDED_LABEL_H_
#define NVSE_DIALOGS_ELIDED_LABEL_H_

#include <QLabel>

namespace nvse::dialogs {

class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    // What is painted: the text, or its beginning and an ellipsis.
    QString ShownText() const;
    bool IsElided() const { return ShownText() != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The tooltip of a text that does not fit; a subclass may keep a tooltip of its own.
    virtual void UpdateToolTip();
};

// A tooltip shows markup-looking text as rich text; this one shows text exactly as written.
QString LiteralToolTip(const QString& text);

}  // namespace nvse::dialogs

#endif  // NVSE_DIALOGS_ELIDED_LABEL_H_
