#pragma once
// The interface sounds that the HUD, shop, minimap and menus ask for. The
// sound-effects service implements it; tests hand in a recorder.
namespace qv {

class SoundEffects {
public:
    virtual ~SoundEffects() = default;
    // The interface click.
    virtual void click() = 0;
    // A click and the select sound together: a request that went through.
    virtual void confirm() = 0;
    // A request that was refused.
    virtual void reject() = 0;
};

}  // namespace qv
