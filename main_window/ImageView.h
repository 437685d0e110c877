// TImageView: the picture view, stretched to its own size by nearest-neighbour sampling.
#pragma once

#include <QWidget>

#include "platform/graphics/Bitmap.h"

/// Shows its own copy of a picture stretched to the widget's size. Each paint converts only
/// the exposed part, so a large picture at a high zoom costs no more than the window shows.
class TImageView : public QWidget {
    Q_OBJECT
  public:
    explicit TImageView(QWidget* parent);
    ~TImageView() override;

    /// Shows a copy of the picture (pixels are shared until either side changes them).
    void SetPicture(const TBitmap& picture);
    /// Shows nothing.
    void ClearPicture();
    /// The picture shown (empty when none).
    [[nodiscard]] const TBitmap& Picture() const noexcept { return FPicture; }
    [[nodiscard]] bool HasPicture() const noexcept { return FHasPicture; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TBitmap FPicture;
    bool FHasPicture = false;
};
