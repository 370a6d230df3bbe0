#pragma once
#include <QLabel>

// A one-line label that may be narrower than its text: it then shows the
// text cut with "…" and offers the whole text as its tool tip. text()
// stays the whole text.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    // True while the shown text is cut.
    bool isElided() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();
    bool m_ownToolTip = false;
};
