// The benchmark documents: the same text for the same size on every run.
#include "json_docs.h"

#include <charconv>
#include <cstdio>

namespace zu::bench {
namespace {

struct random_t {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  uint64_t below(uint64_t n) { return next() % n; }
  double unit() { return double(next() >> 11) / double(uint64_t(1) << 53); }
};

void put_fixed(std::string& t, double v, int decimals) {
  char text[64];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  t.append(text, r.ptr);
}

void put_int(std::string& t, uint64_t v) {
  char text[24];
  std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  t.append(text, r.ptr);
}

void new_line(std::string& t, int indent) {
  t += '\n';
  t.append(size_t(indent), ' ');
}

// A member name on its own line: `"name": `.
void key(std::string& t, int indent, const char* name, bool first) {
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
  t += json;
}

// A member whose value is a string (given with its escapes).
void str_member(std::string& t, int indent, const char* name, const char* text, bool first = false) {
  key(t, indent, name, first);
  t += '"';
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

std::string json_doc_canada(uint64_t bytes) {
  random_t r{0x9E3779B97F4A7C15ull};
  std::string t = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Canada"},)"
                  R"("geometry":{"type":"Polygon","coordinates":[)";
  double lon = -65.613616999999977, lat = 43.420273000000009;
  bool first_ring = true;
  while (t.size() + 64 < bytes) {
    t += first_ring ? "[" : ",\n[";
    first_ring = false;
    uint64_t pairs = 10 + r.below(400);
    for (uint64_t i = 0; i < pairs && t.size() + 64 < bytes; ++i) {
      lon += (r.unit() - 0.5) * 0.02;
      lat += (r.unit() - 0.5) * 0.02;
      t += i ? ",[" : "[";
      put_fixed(t, lon, 15);
      t += ',';
      put_fixed(t, lat, 15);
      t += ']';
    }
    t += ']';
  }
  return t + "]}}]}";
}

std::string json_doc_citm(uint64_t bytes) {
  static const char* const names[] = {
      "30th Anniversary Tour", "Berliner Philharmoniker", "Orchestre de Paris",
      "Quatuor Ebène", "Arrière-scène central", "1er balcon central", "Récital de piano"};
  random_t r{0xD1B54A32D192ED03ull};
  std::string t = "{";
  // Names of areas, seats and topics by id, then the events and their performances.
  const char* tables[] = {"areaNames", "audienceSubCategoryNames", "seatCategoryNames", "subTopicNames", "topicNames"};
  bool first = true;
  for (const char* table : tables) {
    key(t, 4, table, first);
    first = false;
    t += '{';
    for (int i = 0; i < 20; ++i) {
      char id[16];
      snprintf(id, sizeof id, "%d", 205705993 + i * 6);
      str_member(t, 8, id, pick(r, names, 7), i == 0);
    }
    close_block(t, 4, '}');
  }
  key(t, 4, "events", false);
  t += '{';
  uint64_t budget = bytes * 3 / 10;  // the events take about a third of the text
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
    for (uint64_t i = 0, n = 1 + r.below(4); i < n; ++i) {
      new_line(t, 16);
      put_int(t, 337184269 + r.below(100));
      if (i + 1 < n) t += ',';
    }
    close_block(t, 12, ']');
    raw_member(t, 12, "subjectCode", "null");
    raw_member(t, 12, "subtitle", "null");
    raw_member(t, 12, "topicIds", "[\n                324846099,\n                107888604\n            ]");
    close_block(t, 8, '}');
  }
  close_block(t, 4, '}');
  key(t, 4, "performances", false);
  t += '[';
  for (int p = 0; t.size() + 600 < bytes; ++p) {
    open_element(t, 8, p == 0, '{');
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
      for (uint64_t a = 0, m = 1 + r.below(6); a < m; ++a) {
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
  t += "{\n        \"PLEYEL_PLEYEL\": \"Salle Pleyel\"\n    }\n}";
  return t;
}

std::string json_doc_twitter(uint64_t bytes) {
  static const char* const texts[] = {
      R"(@aym0566x \n\n名前:前田あゆみ\n第一印象:なんか怖っ!\n今の印象:とりあえずキモい。噛み合わない\n好きなところ:ぶすでキモいとこ😋✨✨\n思い出:んーーー、ありすぎ😊❤️\nLINE交換できる?:あぁ……ごめん✋\nトプ画をみて:照れますがな😘✨\n一言:お前は一生もんのダチ💖)",
      R"(RT @KATANA77: えっそれは・・・(一同) http:\/\/t.co\/PkCJAcSuYK)",
      R"(\"I'm not a quote\" she said \u2014 \ud83d\ude00 \\ backslash, tab\there)",
      R"(【金一地区太鼓台】川関と小山の見分けがつかない)",
      R"(Plain ASCII text with a link http:\/\/example.com\/path?q=1&r=2 and nothing else)",
  };
  static const char* const sources[] = {
      R"(<a href=\"http:\/\/twitter.com\/download\/iphone\" rel=\"nofollow\">Twitter for iPhone<\/a>)",
      R"(<a href=\"http:\/\/twitter.com\/download\/android\" rel=\"nofollow\">Twitter for Android<\/a>)",
      R"(web)",
  };
  static const char* const users[] = {"前田あゆみ", "KATANA", "ゆう", "plain user", "\\ud83d\\ude00 smile"};
  random_t r{0xA0761D6478BD642Full};
  std::string t = "{\n  \"statuses\": [";
  for (int s = 0; t.size() + 3000 < bytes; ++s) {
    t += s ? ",\n    {" : "\n    {";
    uint64_t id = 505874924095815681ull - uint64_t(s) * 7919;
    raw_member(t, 6, "metadata",
               "{\n        \"result_type\": \"recent\",\n        \"iso_language_code\": \"ja\"\n      }", true);
    str_member(t, 6, "created_at", "Sun Aug 31 00:29:15 +0000 2014");
    int_member(t, 6, "id", id);
    id_str_member(t, 6, "id_str", id);
    str_member(t, 6, "text", pick(r, texts, 5));
    str_member(t, 6, "source", pick(r, sources, 3));
    raw_member(t, 6, "truncated", "false");
    const char* nulls[] = {"in_reply_to_status_id", "in_reply_to_status_id_str", "in_reply_to_user_id",
                           "in_reply_to_user_id_str", "in_reply_to_screen_name"};
    for (const char* n : nulls) raw_member(t, 6, n, "null");
    raw_member(t, 6, "user", "{");
    uint64_t uid = 1186275104 + r.below(1000000);
    int_member(t, 8, "id", uid, true);
    id_str_member(t, 8, "id_str", uid);
    str_member(t, 8, "name", pick(r, users, 5));
    str_member(t, 8, "screen_name", "ayuu0123");
    str_member(t, 8, "location", "");
    str_member(t, 8, "description", pick(r, texts, 5));
    raw_member(t, 8, "url", "null");
    raw_member(t, 8, "entities", "{\n          \"description\": {\n            \"urls\": []\n          }\n        }");
    const char* counts[] = {"followers_count", "friends_count", "listed_count", "favourites_count", "statuses_count"};
    for (const char* n : counts) int_member(t, 8, n, r.below(100000));
    str_member(t, 8, "created_at", "Tue Feb 19 08:39:44 +0000 2013");
    const char* flags[] = {"protected", "geo_enabled", "verified", "contributors_enabled", "is_translator",
                           "profile_use_background_image", "default_profile", "following", "notifications"};
    for (const char* n : flags) raw_member(t, 8, n, r.below(2) ? "true" : "false");
    str_member(t, 8, "lang", "ja");
    str_member(t, 8, "profile_background_color", "C0DEED");
    str_member(t, 8, "profile_background_image_url", R"(http:\/\/abs.twimg.com\/images\/themes\/theme1\/bg.png)");
    str_member(t, 8, "profile_image_url_https",
               R"(https:\/\/pbs.twimg.com\/profile_images\/497760886795153410\/LDjAwR_y_normal.jpeg)");
    close_block(t, 6, '}');
    const char* more_nulls[] = {"geo", "coordinates", "place", "contributors"};
    for (const char* n : more_nulls) raw_member(t, 6, n, "null");
    int_member(t, 6, "retweet_count", r.below(100));
    int_member(t, 6, "favorite_count", r.below(100));
    raw_member(t, 6, "entities",
               "{\n        \"hashtags\": [],\n        \"symbols\": [],\n        \"urls\": [],\n        \"user_mentions\": [");
    for (uint64_t i = 0, n = r.below(3); i < n; ++i) {
      t += i ? ",\n          {" : "\n          {";
      str_member(t, 12, "screen_name", "aym0566x", true);
      str_member(t, 12, "name", pick(r, users, 5));
      int_member(t, 12, "id", 866260188 + i);
      raw_member(t, 12, "indices", "[\n              0,\n              9\n            ]");
      close_block(t, 10, '}');
    }
    t += "\n        ]\n      }";
    raw_member(t, 6, "favorited", "false");
    raw_member(t, 6, "retweeted", "false");
    str_member(t, 6, "lang", "ja");
    t += "\n    }";
  }
  t += "\n  ],\n  \"search_metadata\": {\n    \"completed_in\": 0.087,\n    \"max_id\": 505874924095815681,\n"
       "    \"query\": \"%E4%B8%80\",\n    \"count\": 100\n  }\n}";
  return t;
}

}  // namespace zu::bench
