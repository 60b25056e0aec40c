// Attribute comparison of the text sprite's runs.
#include "sprite/VeskTextAttrib.h"

bool VeskTextAttrib::Equals(const VeskTextAttrib& o) const
{
    if (flags != o.flags || !style.Equals(o.style) || alignment != o.alignment ||
        effector.Get() != o.effector.Get() || charDelay != o.charDelay || fadeTime != o.fadeTime)
        return false;
    // Colours count only where a flag bit switches them on, so two attributes that differ only in
    // an unused colour compare equal and AppendText keeps sharing one attribute object.
    if ((flags & 1) && (bodyColor1 != o.bodyColor1 || bodyColor2 != o.bodyColor2))
        return false;
    if ((flags & 2) && (rubyColor1 != o.rubyColor1 || rubyColor2 != o.rubyColor2))
        return false;
    return true;
}
