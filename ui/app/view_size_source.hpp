#pragma once
// The visible size of the application's view in pixels, for layouts that
// adapt to narrow phone screens. The engine's window implements it.
namespace qv {

class ViewSizeSource {
public:
    struct Size {
        int width = 0;
        int height = 0;
    };
    virtual ~ViewSizeSource() = default;
    virtual Size visible_view_size() const = 0;
};

}  // namespace qv
