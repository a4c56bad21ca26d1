// The benchmark documents: the same text for the same size on every run.
#include "json_docs.h"

#include <charconv>
#include <cstdio>

namespace zu::bench {
namespace {

// A small xorshift generator that decides the content of a document. Each document function starts
// its own from a fixed non-zero seed, so adding, dropping or moving a draw changes all the text
// after it. The state must never be zero: the shifts and xors would keep it zero for good.
struct random_t {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // n must not be zero, since it divides. The result runs from 0 to n - 1, so a count of 1 to 4 is
  // written as 1 + below(4).
  uint64_t below(uint64_t n) { return next() % n; }
  // The top 53 bits are as many as a double holds exactly, so the quotient is at least 0 and stays
  // below 1.
  double unit() { return double(next() >> 11) / double(uint64_t(1) << 53); }
};

void put_fixed(std::string& t, double v, int decimals) {
  char text[64];
  // to_chars ignores the locale, so the point is always '.', as JSON needs. It writes no
  // terminator, hence the append up to r.ptr. A coordinate such as -115.6 with 16 decimals takes
  // 21 characters, well within the buffer.
  std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  t.append(text, r.ptr);
}

void put_int(std::string& t, uint64_t v) {
  // The largest 64-bit value has 20 digits.
  char text[24];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  t.append(text, r.ptr);
}

void new_line(std::string& t, int indent) {
  t += '\n';
  // indent must not be negative: the cast would turn it into a huge count.
  t.append(size_t(indent), ' ');
}

// A member name on its own line: `"name": `.
void key(std::string& t, int indent, const char* name, bool first) {
  // The comma goes before a member rather than after it, so the writer needs to know only whether
  // it is the first, and no comma is left before the closing bracket.
  if (!first) t += ',';
  new_line(t, indent);
  t += '"';
  t += name;
  t += "\": ";
}

// An element of an array on its own line: its opening bracket.
void open_element(std::string& t, int indent, bool first, char bracket) {
  if (!first) t += ',';
  new_line(t, indent);
  t += bracket;
}

// A closing bracket on its own line.
void close_block(std::string& t, int indent, char bracket) {
  new_line(t, indent);
  t += bracket;
}

// A member whose value is JSON text as it stands.
void raw_member(std::string& t, int indent, const char* name, const char* json, bool first = false) {
  key(t, indent, name, first);
  // json may also be a lone "{": the caller then writes the members itself and ends them with
  // close_block.
  t += json;
}

// A member whose value is a string (given with its escapes).
void str_member(std::string& t, int indent, const char* name, const char* text, bool first = false) {
  key(t, indent, name, first);
  t += '"';
  // Nothing is escaped here, so a bare quote or line break in text would break the document.
  t += text;
  t += '"';
}

void int_member(std::string& t, int indent, const char* name, uint64_t v, bool first = false) {
  key(t, indent, name, first);
  put_int(t, v);
}

// The decimal digits of v as a string member.
void id_str_member(std::string& t, int indent, const char* name, uint64_t v) {
  char text[24];
  snprintf(text, sizeof text, "%llu", (unsigned long long)v);
  str_member(t, indent, name, text);
}

// Text as it stands in JSON (escapes included), picked from a few of each kind.
const char* pick(random_t& r, const char* const* list, uint64_t n) { return list[r.below(n)]; }

}  // namespace

// Builds rings of coordinate pairs along a random walk until the text nears `bytes`, then closes
// what the opening text left open. Even a very small `bytes` gives valid JSON, with an empty
// coordinates array.
std::string json_doc_canada(uint64_t bytes, bool varied) {
  random_t r{0x9E3779B97F4A7C15ull};
  std::string t = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Canada"},)"
                  R"("geometry":{"type":"Polygon","coordinates":[)";
  double lon = -65.613616999999977, lat = 43.420273000000009;
  bool first_ring = true;
  // The 64 bytes kept back cover one more pair (at most about 46 characters), the ring's bracket
  // and the five closing characters, so the text ends just short of `bytes`.
  while (t.size() + 64 < bytes) {
    t += first_ring ? "[" : ",\n[";
    first_ring = false;
    // A ring has 10 to 409 pairs. The size test in the inner loop can cut the last ring short, or
    // leave it empty, which is still valid JSON.
    uint64_t pairs = 10 + r.below(400);
    for (uint64_t i = 0; i < pairs && t.size() + 64 < bytes; ++i) {
      // unit() - 0.5 lies between -0.5 and 0.5, so a step moves at most 0.01 either way and
      // neighbouring points stay close.
      lon += (r.unit() - 0.5) * 0.02;
      lat += (r.unit() - 0.5) * 0.02;
      t += i ? ",[" : "[";
      if (varied) {
        // Either sign, one to three digits before the point and 12 to 16 after it.
        double x = (r.below(3) ? 1.0 : -1.0) * (r.below(2) ? lon - 50.0 : lon);
        // One value in four is negated and about half are divided by ten: 43.42 may come out as
        // 43.42, 4.342 or either with a minus sign. The walk itself is untouched, as lon and lat
        // are not written back.
        double y = (r.below(4) ? 1.0 : -1.0) * (r.below(2) ? lat : lat * 0.1);
        put_fixed(t, x, 12 + int(r.below(5)));
        t += ',';
        put_fixed(t, y, 12 + int(r.below(5)));
      } else {
        put_fixed(t, lon, 15);
        t += ',';
        put_fixed(t, lat, 15);
      }
      t += ']';
    }
    t += ']';
  }
  // Closes, in order, the coordinates, the geometry, the feature, the features array and the root.
  return t + "]}}]}";
}

// Writes four parts in turn: the name tables, events up to a share of the size, performances up to
// nearly the whole size, and the venue names. The loops measure the text written so far, so the
// order of the parts matters.
std::string json_doc_citm(uint64_t bytes, int events_percent, int max_areas) {
  static const char* const names[] = {
      "30th Anniversary Tour", "Berliner Philharmoniker", "Orchestre de Paris",
      "Quatuor Ebène", "Arrière-scène central", "1er balcon central", "Récital de piano"};
  random_t r{0xD1B54A32D192ED03ull};
  std::string t = "{";
  // Names of areas, seats and topics by id, then the events and their performances.
  const char* tables[] = {"areaNames", "audienceSubCategoryNames", "blockNames", "seatCategoryNames", "subTopicNames",
                          "subjectNames", "topicNames"};
  // Runs parallel to tables: entry k is the number of names in table k. Both arrays and the loop's
  // 7 must change together.
  const int table_sizes[] = {17, 1, 0, 64, 19, 0, 4};
  bool first = true;
  for (int k = 0; k < 7; ++k) {
    key(t, 4, tables[k], first);
    first = false;
    t += '{';
    // An empty table is closed on the same line as "{}"; close_block would put a line break
    // between the brackets.
    if (table_sizes[k] == 0) {
      t += '}';
      continue;
    }
    for (int i = 0; i < table_sizes[k]; ++i) {
      char id[16];
      // Ids step by 6 so that no key repeats within a table: 205705993, 205705999, 205706005 and
      // so on.
      snprintf(id, sizeof id, "%d", 205705993 + i * 6);
      str_member(t, 8, id, pick(r, names, 7), i == 0);
    }
    close_block(t, 4, '}');
  }
  key(t, 4, "events", false);
  t += '{';
  // The share is held to 0 to 90 percent, which leaves room for performances. For 1727204 bytes
  // and 30 percent the budget is 518161. It is compared with the whole text, so the name tables
  // count towards it too.
  uint64_t budget = bytes * uint64_t(events_percent < 0 ? 0 : events_percent > 90 ? 90 : events_percent) / 100;
  // A limit of 0 would make below() divide by zero, and a negative one would become a huge
  // unsigned count.
  if (max_areas < 1) max_areas = 1;
  // The size is tested before an event, so the last one may run past the budget. A budget of 0
  // leaves the events object without members.
  for (int e = 0; t.size() < budget; ++e) {
    uint64_t id = 138586341 + uint64_t(e) * 1000;
    char name[16];
    snprintf(name, sizeof name, "%llu", (unsigned long long)id);
    key(t, 8, name, e == 0);
    t += '{';
    raw_member(t, 12, "description", "null", true);
    int_member(t, 12, "id", id);
    raw_member(t, 12, "logo", r.below(2) ? "null" : "\"/images/UE0AAAAACEKo6QAAAAZDSVRN\"");
    str_member(t, 12, "name", pick(r, names, 7));
    key(t, 12, "subTopicIds", false);
    t += '[';
    // n is drawn once, in the loop's first clause. Drawing it in the condition would give a new
    // limit, and use up a draw, on every pass.
    for (uint64_t i = 0, n = 1 + r.below(4); i < n; ++i) {
      new_line(t, 16);
      put_int(t, 337184269 + r.below(100));
      // new_line adds no comma, unlike open_element, so the comma is written here after each
      // number but the last.
      if (i + 1 < n) t += ',';
    }
    close_block(t, 12, ']');
    raw_member(t, 12, "subjectCode", "null");
    raw_member(t, 12, "subtitle", "null");
    // This array never varies, so it is stored with its line breaks and indents already matching
    // the depth of 12.
    raw_member(t, 12, "topicIds", "[\n                324846099,\n                107888604\n            ]");
    close_block(t, 8, '}');
  }
  close_block(t, 4, '}');
  key(t, 4, "performances", false);
  t += '[';
  // The 600 bytes are a rough reserve. A performance varies in length with its prices and areas,
  // so the text ends near `bytes`, not exactly at it.
  for (int p = 0; t.size() + 600 < bytes; ++p) {
    open_element(t, 8, p == 0, '{');
    // Uses the same base and step as the event ids, with one of the first 200 chosen whether or
    // not that many events were written.
    int_member(t, 12, "eventId", 138586341 + r.below(200) * 1000, true);
    int_member(t, 12, "id", 339887544 + uint64_t(p));
    raw_member(t, 12, "logo", "null");
    raw_member(t, 12, "name", "null");
    key(t, 12, "prices", false);
    t += '[';
    for (uint64_t i = 0, n = 1 + r.below(4); i < n; ++i) {
      open_element(t, 16, i == 0, '{');
      int_member(t, 20, "amount", 9000 + r.below(90000), true);
      int_member(t, 20, "audienceSubCategoryId", 337100890);
      // The seatCategories below count up from the same base, but the two list lengths are drawn
      // separately, so one may hold an id that the other lacks.
      int_member(t, 20, "seatCategoryId", 338937295 + i);
      close_block(t, 16, '}');
    }
    close_block(t, 12, ']');
    key(t, 12, "seatCategories", false);
    t += '[';
    for (uint64_t i = 0, n = 1 + r.below(3); i < n; ++i) {
      open_element(t, 16, i == 0, '{');
      key(t, 20, "areas", true);
      t += '[';
      for (uint64_t a = 0, m = 1 + r.below(uint64_t(max_areas)); a < m; ++a) {
        open_element(t, 24, a == 0, '{');
        int_member(t, 28, "areaId", 205705999 + a, true);
        raw_member(t, 28, "blockIds", "[]");
        close_block(t, 24, '}');
      }
      close_block(t, 20, ']');
      int_member(t, 20, "seatCategoryId", 338937295 + i);
      close_block(t, 16, '}');
    }
    close_block(t, 12, ']');
    raw_member(t, 12, "seatMapImage", "null");
    int_member(t, 12, "start", 1372701600000ull + r.below(1000) * 86400000ull);
    str_member(t, 12, "venueCode", "PLEYEL_PLEYEL");
    close_block(t, 8, '}');
  }
  close_block(t, 4, ']');
  key(t, 4, "venueNames", false);
  // Carries its own indents and closes both this object and the root.
  t += "{\n        \"PLEYEL_PLEYEL\": \"Salle Pleyel\"\n    }\n}";
  return t;
}

namespace {

const char* const status_texts[] = {
    R"(@aym0566x \n\n名前:前田あゆみ\n第一印象:なんか怖っ!\n今の印象:とりあえずキモい。噛み合わない\n好きなところ:ぶすでキモいとこ😋✨✨\n思い出:んーーー、ありすぎ😊❤️\nLINE交換できる?:あぁ……ごめん✋\nトプ画をみて:照れますがな😘✨\n一言:お前は一生もんのダチ💖)",
    R"(RT @KATANA77: えっそれは・・・(一同) http:\/\/t.co\/PkCJAcSuYK)",
    R"(\"I'm not a quote\" she said \u2014 \ud83d\ude00 \\ backslash, tab\there)",
    R"(【金一地区太鼓台】川関と小山の見分けがつかない)",
    R"(Plain ASCII text with a link http:\/\/example.com\/path?q=1&r=2 and nothing else)",
    R"(RT @shiawaseomamori: 一に止まると書いて、正しいという意味だなんて、この年になるまで知りませんでした。 人は生きていると、前へ前へという気持ちばかり急いて、どんどん大切なものを置き去りにしていくものでしょう。本当に正しいことというのは、一番初めの場所にあるのかもしれません。 by神様のカルテ、夏川草介)",
    R"(#RT2ASEAN 女子だから可愛い系の服しか着ちゃダメとか、そういう決まりないから!自分の好きな格好したらいい!💪 http:\/\/t.co\/tpJpPiA9lO)",
};
const char* const status_sources[] = {
    R"(<a href=\"http:\/\/twitter.com\/download\/iphone\" rel=\"nofollow\">Twitter for iPhone<\/a>)",
    R"(<a href=\"http:\/\/twitter.com\/download\/android\" rel=\"nofollow\">Twitter for Android<\/a>)",
    R"(<a href=\"https:\/\/twitter.com\/ziyuurinn\" rel=\"nofollow\">体操の自由帳<\/a>)",
    R"(web)",
};
// These are ordinary literals, so the backslashes are doubled to leave one of each in the JSON: an
// escaped surrogate pair.
const char* const user_names[] = {"前田あゆみ", "KATANA", "ゆう", "plain user", "\\ud83d\\ude00 smile", "自由人な毎日"};
const char* const descriptions[] = {
    R"(24 \/ XXX \/ @andprotector \/ @lifefocus0545 potato design works)",
    R"(ﾟ.＊97line おっさんの中の子供です。いつもハイテンションで笑ってます！Follow me!!)",
    R"(RTしてもらいたい画像・動画を紹介します。気に入ったらフォローお願いします！)",
    "",
    R"(思わず笑っちゃうような面白いツイートを発信します。みんなも笑ってね(^^)\n気に入ったらフォローお願いします♪)",
};

// A user object as a status carries it: ids, names, counts, flags and profile texts.
void put_user(std::string& t, random_t& r, int indent) {
  // Kept in a variable because id and id_str must show the same number.
  uint64_t uid = 1186275104 + r.below(1000000);
  int_member(t, indent, "id", uid, true);
  id_str_member(t, indent, "id_str", uid);
  str_member(t, indent, "name", pick(r, user_names, 6));
  str_member(t, indent, "screen_name", "ayuu0123");
  str_member(t, indent, "location", r.below(2) ? "東京都 渋谷区" : "");
  str_member(t, indent, "description", pick(r, descriptions, 5));
  raw_member(t, indent, "url", "null");
  raw_member(t, indent, "entities", "{\"description\": {\"urls\": []}}");
  raw_member(t, indent, "protected", "false");
  const char* counts[] = {"followers_count", "friends_count", "listed_count"};
  for (const char* n : counts) int_member(t, indent, n, r.below(100000));
  str_member(t, indent, "created_at", "Tue Feb 19 08:39:44 +0000 2013");
  int_member(t, indent, "favourites_count", r.below(10000));
  // The offset and the time zone are drawn apart, so one can be null while the other is not.
  raw_member(t, indent, "utc_offset", r.below(2) ? "null" : "32400");
  raw_member(t, indent, "time_zone", r.below(2) ? "null" : "\"Tokyo\"");
  const char* flags[] = {"geo_enabled", "verified", "contributors_enabled", "is_translator", "is_translation_enabled",
                         "profile_background_tile", "profile_use_background_image", "default_profile",
                         "default_profile_image", "follow_request_sent", "notifications"};
  for (const char* n : flags) raw_member(t, indent, n, r.below(2) ? "true" : "false");
  int_member(t, indent, "statuses_count", r.below(100000));
  str_member(t, indent, "lang", "ja");
  str_member(t, indent, "profile_background_color", "C0DEED");
  str_member(t, indent, "profile_background_image_url", R"(http:\/\/abs.twimg.com\/images\/themes\/theme1\/bg.png)");
  str_member(t, indent, "profile_background_image_url_https",
             R"(https:\/\/abs.twimg.com\/images\/themes\/theme1\/bg.png)");
  str_member(t, indent, "profile_image_url",
             R"(http:\/\/pbs.twimg.com\/profile_images\/497760886795153410\/LDjAwR_y_normal.jpeg)");
  str_member(t, indent, "profile_image_url_https",
             R"(https:\/\/pbs.twimg.com\/profile_images\/497760886795153410\/LDjAwR_y_normal.jpeg)");
  str_member(t, indent, "profile_banner_url", R"(https:\/\/pbs.twimg.com\/profile_banners\/1186275104\/1409318784)");
  const char* colours[] = {"profile_link_color", "profile_sidebar_border_color", "profile_sidebar_fill_color",
                           "profile_text_color"};
  for (const char* n : colours) str_member(t, indent, n, r.below(2) ? "0084B4" : "DDEEF6");
  raw_member(t, indent, "following", "false");
}

// A status: metadata, text, source, replies, its user, counts and entities; `depth`
// 0 may carry a status it retweets (about half do, as in a search's result).
void put_status(std::string& t, random_t& r, int indent, int depth, uint64_t id) {
  // The caller has already written the opening brace and writes the closing one, so this member is
  // the first.
  raw_member(t, indent, "metadata", "{\"result_type\": \"recent\", \"iso_language_code\": \"ja\"}", true);
  str_member(t, indent, "created_at", "Sun Aug 31 00:29:15 +0000 2014");
  int_member(t, indent, "id", id);
  id_str_member(t, indent, "id_str", id);
  str_member(t, indent, "text", pick(r, status_texts, 7));
  str_member(t, indent, "source", pick(r, status_sources, 4));
  raw_member(t, indent, "truncated", "false");
  const char* nulls[] = {"in_reply_to_status_id", "in_reply_to_status_id_str", "in_reply_to_user_id",
                         "in_reply_to_user_id_str", "in_reply_to_screen_name"};
  for (const char* n : nulls) raw_member(t, indent, n, "null");
  raw_member(t, indent, "user", "{");
  put_user(t, r, indent + 2);
  close_block(t, indent, '}');
  const char* more_nulls[] = {"geo", "coordinates", "place", "contributors"};
  for (const char* n : more_nulls) raw_member(t, indent, n, "null");
  // depth is tested first, so a nested status makes no draw here and the recursion stops after one
  // level.
  if (depth == 0 && r.below(2)) {
    raw_member(t, indent, "retweeted_status", "{");
    // The retweeted status gets a lower id than the one that carries it.
    put_status(t, r, indent + 2, 1, id - 1000000);
    close_block(t, indent, '}');
  }
  int_member(t, indent, "retweet_count", r.below(1000));
  int_member(t, indent, "favorite_count", r.below(1000));
  raw_member(t, indent, "entities", "{");
  raw_member(t, indent + 2, "hashtags", "[]", true);
  raw_member(t, indent + 2, "symbols", "[]");
  key(t, indent + 2, "urls", false);
  t += '[';
  // No link or one; the mentions below number 0 to 2.
  for (uint64_t i = 0, n = r.below(2); i < n; ++i) {
    open_element(t, indent + 4, i == 0, '{');
    str_member(t, indent + 6, "url", R"(http:\/\/t.co\/PkCJAcSuYK)", true);
    str_member(t, indent + 6, "expanded_url", R"(http:\/\/www.example.jp\/news\/2014\/08\/31\/article.html)");
    str_member(t, indent + 6, "display_url", R"(example.jp\/news\/2014\/08…)");
    raw_member(t, indent + 6, "indices", "[58, 80]");
    close_block(t, indent + 4, '}');
  }
  // Appended directly so that an empty list reads "[]".
  t += ']';
  key(t, indent + 2, "user_mentions", false);
  t += '[';
  for (uint64_t i = 0, n = r.below(3); i < n; ++i) {
    open_element(t, indent + 4, i == 0, '{');
    str_member(t, indent + 6, "screen_name", "aym0566x", true);
    str_member(t, indent + 6, "name", pick(r, user_names, 6));
    int_member(t, indent + 6, "id", 866260188 + i);
    id_str_member(t, indent + 6, "id_str", 866260188 + i);
    raw_member(t, indent + 6, "indices", "[0, 9]");
    close_block(t, indent + 4, '}');
  }
  t += ']';
  close_block(t, indent, '}');
  raw_member(t, indent, "favorited", "false");
  raw_member(t, indent, "retweeted", "false");
  raw_member(t, indent, "possibly_sensitive", "false");
  str_member(t, indent, "lang", "ja");
}

}  // namespace

std::string json_doc_twitter(uint64_t bytes) {
  random_t r{0xA0761D6478BD642Full};
  std::string t = "{\n  \"statuses\": [";
  // A status with a retweet inside is long, hence the large reserve. The opening text is 17
  // characters, so with `bytes` of 9017 or less the list stays empty.
  for (int s = 0; t.size() + 9000 < bytes; ++s) {
    t += s ? ",\n    {" : "\n    {";
    // Ids fall by 7919 from one status to the next, so the first has the highest, the same number
    // as max_id below.
    put_status(t, r, 6, 0, 505874924095815681ull - uint64_t(s) * 7919);
    t += "\n    }";
  }
  t += "\n  ],\n  \"search_metadata\": {\n    \"completed_in\": 0.087,\n    \"max_id\": 505874924095815681,\n"
       "    \"query\": \"%E4%B8%80\",\n    \"count\": 100\n  }\n}";
  return t;
}

}  // namespace zu::bench
