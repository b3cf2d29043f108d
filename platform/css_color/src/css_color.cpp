/*
 * Turns CSS colour text into a Color and a Color into four drawing floats. parse trims and
 * lowercases the text, then picks one path by its form: "transparent", a '#' with hex digits, a
 * name with brackets, or a lookup in the sorted name table. The bracket path splits the body into
 * Arg values, and parse_function reads them by position according to the function name. A failure
 * at any step travels up as an empty optional, so no partly read colour comes out. The helpers
 * rely on parse having lowercased the text, and their string views point into its local copy.
 */
#include "platform/css_color/src/css_color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace css_color {
namespace {

struct Named {
    std::string_view name;
    // Packed as 0xRRGGBB; parse takes it apart by shifting.
    uint32_t rgb;
};

// The CSS colour names, sorted by name for binary search.
constexpr Named kNamed[] = {
    {"aliceblue", 0xf0f8ff},
    {"antiquewhite", 0xfaebd7},
    {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff},
    {"beige", 0xf5f5dc},
    {"bisque", 0xffe4c4},
    {"black", 0x000000},
    {"blanchedalmond", 0xffebcd},
    {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2},
    {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0},
    {"chartreuse", 0x7fff00},
    {"chocolate", 0xd2691e},
    {"coral", 0xff7f50},
    {"cornflowerblue", 0x6495ed},
    {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c},
    {"cyan", 0x00ffff},
    {"darkblue", 0x00008b},
    {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9},
    {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f},
    {"darkorange", 0xff8c00},
    {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000},
    {"darksalmon", 0xe9967a},
    {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f},
    {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3},
    {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff},
    {"firebrick", 0xb22222},
    {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22},
    {"fuchsia", 0xff00ff},
    {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700},
    {"goldenrod", 0xdaa520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xadff2f},
    {"grey", 0x808080},
    {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c},
    {"indigo", 0x4b0082},
    {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa},
    {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00},
    {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080},
    {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3},
    {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1},
    {"lightsalmon", 0xffa07a},
    {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de},
    {"lightyellow", 0xffffe0},
    {"lime", 0x00ff00},
    {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6},
    {"magenta", 0xff00ff},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd},
    {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371},
    {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc},
    {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa},
    {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5},
    {"navajowhite", 0xffdead},
    {"navy", 0x000080},
    {"oldlace", 0xfdf5e6},
    {"olive", 0x808000},
    {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500},
    {"orangered", 0xff4500},
    {"orchid", 0xda70d6},
    {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee},
    {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9},
    {"peru", 0xcd853f},
    {"pink", 0xffc0cb},
    {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f},
    {"royalblue", 0x4169e1},
    {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072},
    {"sandybrown", 0xf4a460},
    {"seagreen", 0x2e8b57},
    {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d},
    {"silver", 0xc0c0c0},
    {"skyblue", 0x87ceeb},
    {"slateblue", 0x6a5acd},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4},
    {"tan", 0xd2b48c},
    {"teal", 0x008080},
    {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347},
    {"turquoise", 0x40e0d0},
    {"violet", 0xee82ee},
    {"wheat", 0xf5deb3},
    {"white", 0xffffff},
    {"whitesmoke", 0xf5f5f5},
    {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    // The result is a view into the same characters, and is empty when the text is all white
    // space.
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Upper case is not accepted here, because parse has already lowercased the text.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the digits after the '#'. One character that is not a hex digit refuses the whole text, as
// does any length other than 3, 4, 6 or 8.
std::optional<Color> parse_hex(std::string_view digits) {
    std::vector<int> v;
    for (char c : digits) {
        int d = hex_value(c);
        if (d < 0) return std::nullopt;
        v.push_back(d);
    }
    switch (v.size()) {
        case 3:
        case 4: {
            // A single digit stands for itself doubled, and d * 16 + d is d * 17: "f" gives 15 *
            // 17 = 255, the same as "ff".
            Color c{v[0] * 17.0, v[1] * 17.0, v[2] * 17.0, 1.0};
            // The fourth digit is scaled to 0..1 as well: "8" gives 136 / 255, about 0.53.
            if (v.size() == 4) c.a = v[3] * 17.0 / 255.0;
            return c;
        }
        case 6:
        case 8: {
            // Two digits make one channel: "80" gives 8 * 16 + 0 = 128.
            Color c{v[0] * 16.0 + v[1], v[2] * 16.0 + v[3], v[4] * 16.0 + v[5], 1.0};
            if (v.size() == 8) c.a = (v[6] * 16.0 + v[7]) / 255.0;
            return c;
        }
        default: return std::nullopt;
    }
}

// One argument of a functional notation: a number with an optional unit.
struct Arg {
    double value = 0;
    // A view into the text being parsed, so an Arg must not outlive that text.
    std::string_view unit;  // "", "%", "deg", "rad", "grad", "turn"
};

// Collects the characters that may belong to a number, lets from_chars judge them, and takes the
// rest as the unit. "240deg" stops at the 'd' and gives 240 with the unit "deg".
std::optional<Arg> parse_arg(std::string_view s) {
    size_t end = 0;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' || s[end] == '-' ||
                              s[end] == '+' || s[end] == 'e')) {
        // An "e" only belongs to the number when digits follow it (exponent).
        if (s[end] == 'e' && (end + 1 >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[end + 1])) ||
                                                       s[end + 1] == '-' || s[end + 1] == '+')))
            break;
        ++end;
    }
    std::string_view number = s.substr(0, end);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    Arg arg;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), arg.value);
    // from_chars must use up everything that was collected. "1-2" is collected whole but read only
    // up to the minus sign, so it is refused; a number too large for a double is refused through
    // ec.
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(arg.value)) return std::nullopt;
    arg.unit = s.substr(end);
    // The rest must be exactly a known unit. This also refuses leftovers such as the " 2" from "1
    // 2", which is how a list mixing spaces and commas fails.
    if (arg.unit != "" && arg.unit != "%" && arg.unit != "deg" && arg.unit != "rad" && arg.unit != "grad" &&
        arg.unit != "turn")
        return std::nullopt;
    return arg;
}

// Splits "a, b, c" or "a b c / d" into arguments; nothing when the form is mixed.
std::optional<std::vector<Arg>> split_args(std::string_view body) {
    std::vector<std::string_view> parts;
    bool commas = body.find(',') != std::string_view::npos;
    bool slash = body.find('/') != std::string_view::npos;
    // The slash belongs to the form separated by spaces, so it cannot appear together with commas.
    if (commas && slash) return std::nullopt;
    std::string_view rest = body;
    if (commas) {
        while (true) {
            size_t comma = rest.find(',');
            // At the last part comma is npos, and substr then takes all that remains. Two commas
            // in a row give an empty part, which parse_arg refuses below.
            parts.push_back(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    } else {
        std::string_view alpha;
        if (slash) {
            size_t at = rest.find('/');
            alpha = trim(rest.substr(at + 1));
            rest = rest.substr(0, at);
            // The cut was made at the first slash, so another one in the alpha text means there
            // were two.
            if (alpha.empty() || alpha.find('/') != std::string_view::npos) return std::nullopt;
        }
        size_t i = 0;
        while (i < rest.size()) {
            while (i < rest.size() && is_space(rest[i])) ++i;
            size_t start = i;
            while (i < rest.size() && !is_space(rest[i])) ++i;
            // Trailing white space ends the loop with nothing collected, and this check keeps that
            // empty piece out.
            if (i > start) parts.push_back(rest.substr(start, i - start));
        }
        if (slash) {
            // Exactly three values must stand before the slash, so that alpha lands at index 3,
            // where parse_function looks for it.
            if (parts.size() != 3) return std::nullopt;
            parts.push_back(alpha);
        }
    }
    std::vector<Arg> args;
    for (std::string_view p : parts) {
        auto arg = parse_arg(p);
        if (!arg) return std::nullopt;
        args.push_back(*arg);
    }
    return args;
}

// Needs lo to be no greater than hi.
double clamp(double v, double lo, double hi) {
    return std::min(std::max(v, lo), hi);
}

// An alpha argument: a number from 0 to 1 or a percentage.
std::optional<double> alpha_of(const Arg& arg) {
    // Values out of range are limited, not refused: 150% becomes 1. An angle unit is refused.
    if (arg.unit == "%") return clamp(arg.value / 100.0, 0, 1);
    if (arg.unit.empty()) return clamp(arg.value, 0, 1);
    return std::nullopt;
}

// A hue in degrees.
std::optional<double> hue_of(const Arg& arg) {
    // The result may be negative or above 360, since hsl_to_rgb brings it into range.
    if (arg.unit.empty() || arg.unit == "deg") return arg.value;
    if (arg.unit == "rad") return arg.value * 180.0 / 3.14159265358979323846;
    // A full circle is 400 grad, so one grad is 0.9 degrees.
    if (arg.unit == "grad") return arg.value * 0.9;
    if (arg.unit == "turn") return arg.value * 360.0;
    return std::nullopt;
}

// A percentage as 0..1 (a plain number counts as a percentage too).
std::optional<double> fraction_of(const Arg& arg) {
    if (arg.unit == "%" || arg.unit.empty()) return clamp(arg.value / 100.0, 0, 1);
    return std::nullopt;
}

// Writes red, green and blue and leaves alpha alone, because parse_function has set it before the
// call. s and l are expected from 0 to 1.
void hsl_to_rgb(double h, double s, double l, Color& out) {
    h = std::fmod(h, 360.0);
    // fmod keeps the sign of h: -90 stays -90 and becomes 270 here.
    if (h < 0) h += 360.0;
    // One formula serves all three channels, with n shifting the hue along a circle of 12 steps of
    // 30 degrees. For h = 120, s = 1, l = 0.5, green (n = 8) has k = 0; the inner minimum is -3,
    // raised to -1, and 0.5 + 0.5 gives 255. Red has k = 4 and blue k = 8; both reach 1, and 0.5 -
    // 0.5 gives 0.
    auto f = [&](double n) {
        double k = std::fmod(n + h / 30.0, 12.0);
        double a = s * std::min(l, 1 - l);
        return (l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}))) * 255.0;
    };
    out.r = f(0);
    out.g = f(8);
    out.b = f(4);
}

std::optional<Color> parse_function(std::string_view name, std::string_view body) {
    auto args = split_args(body);
    if (!args || (args->size() != 3 && args->size() != 4)) return std::nullopt;
    Color c;
    // Alpha is read the same way for every function name, so "rgb" may have four values and "rgba"
    // three. Without a fourth value the default of 1 stays.
    if (args->size() == 4) {
        auto a = alpha_of((*args)[3]);
        if (!a) return std::nullopt;
        c.a = *a;
    }
    if (name == "rgb" || name == "rgba") {
        double* channels[] = {&c.r, &c.g, &c.b};
        // Each channel is judged by its own unit, so percentages and plain numbers may stand side
        // by side. Values are limited to the range: 300 becomes 255 and -4 becomes 0.
        for (size_t i = 0; i < 3; ++i) {
            const Arg& arg = (*args)[i];
            if (arg.unit == "%")
                *channels[i] = clamp(arg.value * 2.55, 0, 255);
            else if (arg.unit.empty())
                *channels[i] = clamp(arg.value, 0, 255);
            else
                return std::nullopt;
        }
        return c;
    }
    if (name == "hsl" || name == "hsla") {
        auto h = hue_of((*args)[0]);
        auto s = fraction_of((*args)[1]);
        auto l = fraction_of((*args)[2]);
        if (!h || !s || !l) return std::nullopt;
        hsl_to_rgb(*h, *s, *l, c);
        return c;
    }
    if (name == "hwb" || name == "hwba") {
        auto h = hue_of((*args)[0]);
        auto w = fraction_of((*args)[1]);
        auto bl = fraction_of((*args)[2]);
        if (!h || !w || !bl) return std::nullopt;
        double white = *w, black = *bl;
        // When white and black fill the whole colour there is no room for the hue, and their ratio
        // gives a grey: 75% and 75% give 0.75 / 1.5 * 255 = 127.5. The sum is at least 1 here, so
        // the division is never by zero.
        if (white + black >= 1) {
            double grey = white / (white + black) * 255.0;
            c.r = c.g = c.b = grey;
            return c;
        }
        // Starts from the pure hue, then squeezes each channel into the share that white and black
        // leave. With 20% white and 30% black, a full channel becomes (1 * 0.5 + 0.2) * 255 =
        // 178.5 and an empty one 51.
        hsl_to_rgb(*h, 1.0, 0.5, c);
        for (double* ch : {&c.r, &c.g, &c.b}) *ch = (*ch / 255.0 * (1 - white - black) + white) * 255.0;
        return c;
    }
    return std::nullopt;
}

float unit(double v) {
    float f = static_cast<float>(v);
    // Negative zero compares equal to 0.0f, so it is replaced by the positive one.
    return f == 0.0f ? 0.0f : f;  // no negative zero
}

}  // namespace

std::optional<Color> parse(std::string_view text) {
    // An owned copy, since lowercasing changes the characters. The views made from it end with
    // this call, and the returned Color holds numbers only.
    std::string lower(trim(text));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string_view s = lower;
    // Must come before front() below, which needs at least one character.
    if (s.empty()) return std::nullopt;
    // Handled apart from the name table, whose entries have no alpha and come out opaque.
    if (s == "transparent") return Color{0, 0, 0, 0};
    if (s.front() == '#') return parse_hex(s.substr(1));
    size_t open = s.find('(');
    if (open != std::string_view::npos) {
        // With a closing bracket at the end and an opening one before it, the text is at least
        // open + 2 long, so the length computed below cannot wrap around.
        if (s.back() != ')') return std::nullopt;
        return parse_function(trim(s.substr(0, open)), trim(s.substr(open + 1, s.size() - open - 2)));
    }
    auto it = std::lower_bound(std::begin(kNamed), std::end(kNamed), s,
                               [](const Named& n, std::string_view key) { return n.name < key; });
    // lower_bound returns the first name that is not smaller, which need not be a match: "xyz"
    // lands on "yellow" and is refused here.
    if (it == std::end(kNamed) || it->name != s) return std::nullopt;
    return Color{static_cast<double>(it->rgb >> 16), static_cast<double>((it->rgb >> 8) & 0xff),
                 static_cast<double>(it->rgb & 0xff), 1.0};
}

std::array<float, 4> to_unit_rgba(const Color& color) {
    // Rounding comes before the limit and the division: 127.5 becomes 128 and then 128 / 255. A
    // value such as -0.4 rounds to negative zero, which clamp lets through and unit removes.
    auto channel = [](double v) { return unit(static_cast<float>(clamp(std::round(v), 0, 255)) / 255.0f); };
    // Alpha keeps two decimals, so 0.333 becomes 33 / 100. It is not limited here; parse already
    // delivers it from 0 to 1.
    return {channel(color.r), channel(color.g), channel(color.b), unit(std::round(color.a * 100.0) / 100.0)};
}

}  // namespace css_color
