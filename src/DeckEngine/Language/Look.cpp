#include "DeckEngine/Language/Look.h"

namespace quorvane {

Look Look::merged(const Look& base) const {
    Look result;
    result.title = title ? title : base.title;
    result.label = label ? label : base.label;
    result.detail = detail ? detail : base.detail;
    result.corner = corner ? corner : base.corner;
    result.status = status ? status : base.status;
    result.accent = accent ? accent : base.accent;
    result.background = background ? background : base.background;
    result.labelColor = labelColor ? labelColor : base.labelColor;
    result.selected = selected ? selected : base.selected;
    result.pulse = pulse ? pulse : base.pulse;
    result.dim = dim ? dim : base.dim;
    return result;
}

} // namespace quorvane
