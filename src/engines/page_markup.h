#pragma once
// A page's markup as a browser tokenizes it, written out again in a form that libxml2's HTML parser
// reads the same way. libxml2 knows only <script> and <style> as raw text; a browser also takes the
// content of <textarea>, <title>, <xmp> and <plaintext> as text, and never shows the content of
// <iframe>, <noembed>, <noframes>, <noscript> (scripts run) or <template>. Markup there is no
// element a person sees, so it must not reach the reader as one.
//
// What comes out: every start and end tag the browser sees, with its name in lower case and the
// attributes the reader asks for (id, class, href: the first of each, as a browser keeps it), values
// quoted; text as it stands, with a "<" that begins no tag escaped; the content of <textarea>,
// <title>, <xmp> and <plaintext> escaped as text; the content of <script>, <style>, <iframe>,
// <noembed>, <noframes> and <noscript> left out (their tags stay); comments, bogus comments (<!…>,
// <?…>, </…> not naming a tag, <![CDATA[…]]> outside SVG and MathML) and <template> with everything
// in it left out. Script data follows the browser's escaped and double-escaped states, so
// "<script><!--<script></script>-->" ends where a browser ends it. Linear in the page; never throws.

#include <string>
#include <string_view>

std::string browserVisibleMarkup(std::string_view html);
