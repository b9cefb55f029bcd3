/*
 * Checks a parsed layout and refuses it, through refuse_layout, at the first fault found.
 * validate_layout range-checks every medium and block, then the permittivities, then the blocks of
 * each conductor other than the ground net for degenerate or unresolvable solids. Consecutive
 * blocks of a conductor that share a name are treated as the convex pieces of one polygon.
 * check_masters_inside_window applies only to a Neumann window, and check_media_form_layers makes
 * sure the media stack as horizontal layers. Every message names its medium section (one-based) or
 * its block and conductor, with the numbers that failed.
 */
#include "geometry/validate_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "foundation/number_text.hpp"
#include "geometry/index_layout.hpp"
#include "geometry/layout.hpp"
#include "geometry/primitives.hpp"
#include "geometry/prism.hpp"

namespace {

// A block with no owner is labelled "(none)". Every block refusal begins with this text, as in
// "block body of conductor n".
std::string block_label(const block& b) {
    return "block " + b.name + " of conductor " + (b.owner ? b.owner->name : std::string("(none)"));
}

// Media are counted from 1 in messages, so index 0 becomes "medium section 1".
std::string medium_label(std::size_t index) { return "medium section " + std::to_string(index + 1); }

// NaN fails the comparison as well.
bool in_range(double v) { return std::abs(v) < layout_coordinate_limit; }

// The owner is put before the range fault text, so y = 1e300 on block body of conductor n gives
// "block body of conductor n: y 1e+300 is not finite or lies beyond 1e+09 um".
void check_coordinate(const std::string& owner, const char* what, double v) {
    if (!in_range(v)) refuse_layout(owner + ": " + range_fault(what, v));
}

// Axes are checked in the order x, y, z, so the first bad axis is the one named.
void check_point(const std::string& owner, const vec3& p) {
    check_coordinate(owner, "x", p.x);
    check_coordinate(owner, "y", p.y);
    check_coordinate(owner, "z", p.z);
}

// The fields checked depend on the solid's kind, because each kind keeps its coordinates in a
// different member of the shape union.
void check_block_range(const block& b) {
    const std::string owner = block_label(b);
    const solid& s = b.solid;
    switch (s.kind) {
        case solid_cylinder:
            check_point(owner, s.shape.cylinder.centre);
            check_coordinate(owner, "radius", s.shape.cylinder.radius);
            check_coordinate(owner, "half height", s.shape.cylinder.half_height);
            break;
        case solid_prism:
            // A prism vertex has only x and y; its height is checked once, through z0 and z1.
            for (uint64_t i = 0; i < s.shape.prism.n; ++i) {
                check_coordinate(owner, "x", s.shape.prism.vertex[i].x);
                check_coordinate(owner, "y", s.shape.prism.vertex[i].y);
            }
            check_coordinate(owner, "z", s.shape.prism.z0);
            check_coordinate(owner, "z", s.shape.prism.z1);
            break;
        // Any kind other than cylinder or prism is checked through the two corners of its box.
        default:
            check_point(owner, s.shape.box.lo);
            check_point(owner, s.shape.box.hi);
    }
}

// The medium sections' x and y survive only in the window box they grew;
// its upper corner first, since a medium wholly beyond the limit leaves the
// lower one at the empty box's 1e9.
void check_media_range(const layout& l) {
    // The z bounds are checked per medium, so the message can name the section by number.
    for (std::size_t i = 0; i < l.media.size(); ++i) {
        check_coordinate(medium_label(i), "z", l.media[i].z0);
        check_coordinate(medium_label(i), "z", l.media[i].z1);
    }
    // With no media the window box stays empty, and its guard value of 1e9 fails the strict test
    // in in_range; skipping it here keeps a layout with no media from being refused for that
    // reason.
    if (l.media.empty()) return;
    check_point("a medium section", l.window.box.hi);
    check_point("a medium section", l.window.box.lo);
}

// For a permittivity, -0 fails the "> 0" test and NaN fails isfinite. For example, eps 0 in
// section 1 from z 0 to 5 is refused as "medium section 1 (z from 0 to 5) has permittivity 0;
// ...".
void check_permittivities(const layout& l) {
    for (std::size_t i = 0; i < l.media.size(); ++i) {
        const medium& m = l.media[i];
        if (std::isfinite(m.eps) && m.eps > 0) continue;
        refuse_layout(medium_label(i) + " (z from " + number_text(m.z0) + " to " + number_text(m.z1) + ") has permittivity " +
               number_text(m.eps) + "; a permittivity must be finite and positive");
    }
}

// This is the full description used by the layer-stack refusals, giving the permittivity and the z
// range.
std::string medium_text(const std::vector<medium>& media, std::size_t i) {
    const medium& m = media[i];
    return medium_label(i) + " (permittivity " + number_text(m.eps) + ", z from " + number_text(m.z0) + " to " +
           number_text(m.z1) + ")";
}

std::string extent_text(const medium& m) {
    return "x from " + number_text(m.lo.x) + " to " + number_text(m.hi.x) + " and y from " + number_text(m.lo.y) +
           " to " + number_text(m.hi.y);
}

// Two media match when each of the four x-y bounds agrees to within geom_eps; z is not compared.
bool same_extent(const medium& a, const medium& b) {
    return std::abs(a.lo.x - b.lo.x) < geom_eps && std::abs(a.lo.y - b.lo.y) < geom_eps &&
           std::abs(a.hi.x - b.hi.x) < geom_eps && std::abs(a.hi.y - b.hi.y) < geom_eps;
}

// This suffix is appended to every refusal from check_media_form_layers.
const char* const layers_only = "; the media must be horizontal layers over one x-y extent that follow one another in "
                                "height without gap or overlap";

// The area is pi r squared for a cylinder, the absolute shoelace sum halved for a prism (so either
// winding gives a positive area), and the outer box's x-y rectangle for anything else. For
// example, a 2 by 3 box gives 6.
double cross_section_area(const solid& s) {
    switch (s.kind) {
        case solid_cylinder:
            return M_PI * s.shape.cylinder.radius * s.shape.cylinder.radius;
        case solid_prism: {
            const nprism_t& p = s.shape.prism;
            double twice = 0;
            for (uint64_t i = 0; i < p.n; ++i) {
                const vec2& a = p.vertex[i];
                const vec2& b = next_vertex(p, i);
                twice += a.x * b.y - b.x * a.y;
            }
            return std::abs(twice) / 2;
        }
        default: {
            const box& b = s.outer_box;
            return (b.hi.x - b.lo.x) * (b.hi.y - b.lo.y);
        }
    }
}

// Sizes of a block, or of the convex pieces of one polygon taken together.
// The width also looks at the cross-section's area, so that a slanted
// sliver or a row of narrow pieces counts as narrow.
struct extents {
    // The bounds start inverted and infinite, so the first add sets them to that solid's box.
    box bounds{{geom_infinity, geom_infinity, geom_infinity}, {-geom_infinity, -geom_infinity, -geom_infinity}};
    double area = 0;

    // Each piece widens the bounds on all three axes and adds its own cross-section area.
    void add(const solid& s) {
        for (int a = 0; a < 3; ++a) {
            axis_of(bounds.lo, a) = std::min(axis_of(bounds.lo, a), axis_of(s.outer_box.lo, a));
            axis_of(bounds.hi, a) = std::max(axis_of(bounds.hi, a), axis_of(s.outer_box.hi, a));
        }
        area += cross_section_area(s);
    }
    // The length is the longer of the x and y spans of the bounds.
    double length() const { return std::max(bounds.hi.x - bounds.lo.x, bounds.hi.y - bounds.lo.y); }
    // The width is the shorter x-y span, unless area divided by length is smaller. For example, a
    // slanted sliver with 10 by 10 bounds and area 1 has a width of min(10, 0.1) = 0.1. With zero
    // length the division is skipped.
    double width() const {
        const double narrow = std::min(bounds.hi.x - bounds.lo.x, bounds.hi.y - bounds.lo.y);
        return length() > 0 ? std::min(narrow, area / length()) : narrow;
    }
    // The height is taken from the bounds alone, so pieces stacked at different heights count
    // their whole z span.
    double height() const { return bounds.hi.z - bounds.lo.z; }
    // This is the parenthesised form used in the refusals, for example "(width 0, length 0.3,
    // height 0.4)".
    std::string text() const {
        return "(width " + number_text(width()) + ", length " + number_text(length()) + ", height " + number_text(height()) + ")";
    }
};

extents extents_of(const solid& s) {
    extents e;
    e.add(s);
    return e;
}

// A block passes only with width and height above geom_eps. A length of zero also makes the width
// zero, so the message covers all three. For example, a 0.3 x 0 x 0.4 box has a narrow side of 0,
// so its width is 0 and it is refused.
void check_not_degenerate(const block& b) {
    const extents e = extents_of(b.solid);
    if (e.width() > geom_eps && e.height() > geom_eps) return;
    refuse_layout(block_label(b) + " has no width, length or height " + e.text());
}

// A block thin in one direction is a sheet, whose field the touch distance
// barely changes; thin in two it is a line or a speck, which the walks
// would see as a rod or cube of the touch distance's size.
void check_resolvable(const block& b, const extents& e) {
    // The check applies to groups narrow in width. Such a group is refused when its length or its
    // height is also below the touch distance. A 5e-5 x 1 x 5e-5 line is refused through its
    // height. A 5e-5 x 1 x 0.4 wall keeps its length and height and passes.
    const bool narrow = e.width() < touch_distance;
    if (!narrow || (e.length() >= touch_distance && e.height() >= touch_distance)) return;
    refuse_layout(block_label(b) + " is thinner than the touch distance " + number_text(touch_distance) +
           " um in two directions " + e.text() + "; the walks cannot resolve it");
}

// The ground net is recognised only by its exact name "GROUND".
bool is_ground(const conductor& c) { return c.name == "GROUND"; }

// Each block is tested for degeneracy on its own, while resolvability is judged on the whole run
// of same-named blocks and reported under the run's first block. Same-named blocks that are not
// adjacent form separate runs.
void check_conductor_blocks(const conductor& c) {
    const std::vector<block*>& blocks = c.blocks;
    for (std::size_t i = 0; i < blocks.size();) {
        // Every convex piece of one polygon carries its name and comes in a row.
        extents group;
        std::size_t j = i;
        // This loop stops at the first block with a different name; j is then the start of the
        // next run.
        for (; j < blocks.size() && blocks[j]->name == blocks[i]->name; ++j) {
            check_not_degenerate(*blocks[j]);
            group.add(blocks[j]->solid);
        }
        check_resolvable(*blocks[i], group);
        i = j;
    }
}

// On every axis the block must overlap the window by more than geom_eps from both sides. Touching
// at a face, or overlapping by no more than geom_eps, does not count as reaching in.
bool reaches_into(const box& b, const box& window) {
    for (int a = 0; a < 3; ++a)
        if (!(axis_of(b.hi, a) - geom_eps > axis_of(window.lo, a) &&
              axis_of(window.hi, a) - geom_eps > axis_of(b.lo, a)))
            return false;
    return true;
}

}  // namespace

// The result is empty for an in-range value. The parentheses turn the right operand into a
// std::string, so that the const char* what can be joined to it.
std::string range_fault(const char* what, double v) {
    if (in_range(v)) return {};
    return what + (" " + number_text(v)) + " is not finite or lies beyond " + number_text(layout_coordinate_limit) +
           " um";
}

// Ranges are checked before any extents, widths or areas are worked out, so those see only finite
// values. Ground blocks are in l.blocks, so they are range-checked, but they skip the
// per-conductor shape checks.
void validate_layout(const layout& l) {
    check_media_range(l);
    for (const block& b : l.blocks) check_block_range(b);
    check_permittivities(l);

    for (const conductor& c : l.conductors)
        if (!is_ground(c)) check_conductor_blocks(c);
}

// These checks need l.masters and the window filled in. Under any other boundary nothing is
// checked.
void check_masters_inside_window(const layout& l) {
    if (l.window.boundary != boundary_neumann) return;
    for (const conductor* m : l.masters) {
        const bool inside = std::any_of(m->blocks.begin(), m->blocks.end(),
                                        [&](const block* b) { return reaches_into(b->solid.outer_box, l.window.box); });
        if (!inside)
            refuse_layout("master conductor " + m->name +
                   " lies outside the Neumann window: none of its blocks reaches into it");
    }
    // The window's sides reflect every walk, so no walk reaches the part of
    // a conductor beyond them: its charge there would go uncounted.
    const box& w = l.window.box;
    // Indexed by axis number, for the span text in the message.
    static const char* const axis_name[3] = {"x", "y", "z"};
    for (const conductor& c : l.conductors) {
        if (is_ground(c)) continue;
        for (const block* b : c.blocks) {
            const box& o = b->solid.outer_box;
            // Each axis of each block is tested on its own, so the first axis that sticks out is
            // the one reported.
            for (int a = 0; a < 3; ++a) {
                // An axis is skipped unless the block sticks out below or above the window by more
                // than geom_eps. For example, a block from x 2 to 11 in a window from -10 to 10
                // has 11 - eps > 10, so it is refused.
                if (!(axis_of(o.lo, a) + geom_eps < axis_of(w.lo, a) || axis_of(o.hi, a) - geom_eps > axis_of(w.hi, a)))
                    continue;
                // This formats the span of one box on the current axis, as in "x from 2 to 11".
                const auto span = [&](const box& x) {
                    return std::string(axis_name[a]) + " from " + number_text(axis_of(x.lo, a)) + " to " +
                           number_text(axis_of(x.hi, a));
                };
                refuse_layout("conductor " + c.name + " (block " + b->name + ") reaches outside the Neumann window: " +
                              span(o) + ", the window " + span(w) +
                              " (the box of the medium sections); walks cannot reach the part outside: widen the "
                              "medium sections to take it in, or give the window the word dirichlet");
            }
        }
    }
}

// The checks run in order: matching extents, then nonzero height, then a gap or overlap between
// neighbours in height. Extents are compared with section 1, so that section is the one every
// message cites.
void check_media_form_layers(const std::vector<medium>& media) {
    // Each medium is taken to fill the window's whole width at its heights:
    // one narrower than another would leave part of the window undescribed.
    for (std::size_t i = 1; i < media.size(); ++i)
        if (!same_extent(media[i], media[0]))
            refuse_layout(medium_text(media, i) + " spans " + extent_text(media[i]) + ", but " + medium_text(media, 0) +
                          " spans " + extent_text(media[0]) + layers_only);
    // The negated comparison also refuses a NaN height.
    for (std::size_t i = 0; i < media.size(); ++i)
        if (!(media[i].z1 - media[i].z0 > geom_eps)) refuse_layout(medium_text(media, i) + " has no height" + layers_only);
    // In the order the layer stack takes them: by their bottoms.
    std::vector<std::size_t> order(media.size());
    // Indices are sorted rather than the media themselves, so messages keep their input numbers.
    // stable_sort keeps equal bottoms in input order.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return media[a].z0 < media[b].z0; });
    // Only neighbours in the sorted order are compared, so media given in any order that tile the
    // height pass.
    for (std::size_t k = 1; k < order.size(); ++k) {
        const medium& below = media[order[k - 1]];
        const medium& above = media[order[k]];
        const std::string pair = medium_text(media, order[k - 1]) + " and " + medium_text(media, order[k]);
        // Example: sections (2 to 5) and (0 to 1.6) sort as section 2 below section 1. The gap is
        // 2 - 1.6 = 0.4, so they "leave a gap in height from 1.6 to 2 (of 0.4 um)".
        if (above.z0 - below.z1 > geom_eps)
            refuse_layout(pair + " leave a gap in height from " + number_text(below.z1) + " to " + number_text(above.z0) +
                          " (of " + number_text(above.z0 - below.z1) + " um)" + layers_only);
        // Neighbours that meet, or overlap by no more than geom_eps, pass.
        if (!(below.z1 - above.z0 > geom_eps)) continue;
        // When the upper section's top does not rise past the lower one's, it lies inside it. For
        // example, 1.6 to 3.4 inside 0 to 5: 3.4 - eps > 5 is false.
        if (!(above.z1 - geom_eps > below.z1))
            refuse_layout(medium_text(media, order[k]) + " lies inside " + medium_text(media, order[k - 1]) +
                          " in height" + layers_only);
        // Otherwise this is a plain overlap. For example, 0 to 2 and 1.5 to 5 overlap from 1.5 to
        // 2, by 0.5 um.
        refuse_layout(pair + " overlap in height from " + number_text(above.z0) + " to " + number_text(below.z1) +
                      " (by " + number_text(below.z1 - above.z0) + " um)" + layers_only);
    }
}
