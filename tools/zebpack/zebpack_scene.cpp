// zebpack scene: the Scene3D the show's reader makes of a .3ds file (or of a scene item of a
// pack), printed as JSON with the camera and object matrices at the frames asked for, and what
// the file holds that the show does not use.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "scene3d/eval.h"
#include "scene3d/reader.h"
#include "scene3d/scene.h"
#include "zebpack.h"

namespace {

// A small JSON writer: values are appended to one string.
struct Json {
  std::string text;
};

void Raw(Json& j, const std::string& s) { j.text += s; }

// 9 significant digits are enough to give every float back exactly; a non-finite value (only a
// file's own NaN or infinity can give one) has no JSON number and is written as null.
void Num(Json& j, double v) {
  if (!std::isfinite(v)) return Raw(j, "null");
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  Raw(j, text);
}

void Int(Json& j, long long v) { Raw(j, std::to_string(v)); }

struct IntField {
  const char* key;
  long long value;
};

// `, "key": value` for each field.
void IntFields(Json& j, std::initializer_list<IntField> fields) {
  for (const IntField& f : fields) {
    Raw(j, ", \"");
    Raw(j, f.key);
    Raw(j, "\": ");
    Int(j, f.value);
  }
}

// Names are bytes of the file: quotes, backslashes and control characters are escaped, bytes
// from 0x80 on are taken as Latin-1 so the output stays valid UTF-8.
void Str(Json& j, const std::string& s) {
  Raw(j, "\"");
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      Raw(j, std::string("\\") + static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      Raw(j, esc);
    } else {
      j.text += static_cast<char>(c);
    }
  }
  Raw(j, "\"");
}

void Key(Json& j, const char* key, bool first = false) {
  if (!first) Raw(j, ", ");
  Str(j, key);
  Raw(j, ": ");
}

void Floats(Json& j, const float* v, int n) {
  Raw(j, "[");
  for (int i = 0; i < n; ++i) {
    if (i) Raw(j, ", ");
    Num(j, v[i]);
  }
  Raw(j, "]");
}

void Point(Json& j, const Point3& p) {
  const float v[3] = {p.x, p.y, p.z};
  Floats(j, v, 3);
}

void QuatOut(Json& j, const Quat& q) {
  const float v[4] = {q.x, q.y, q.z, q.w};
  Floats(j, v, 4);
}

void Ints(Json& j, const std::vector<int32_t>& v, std::size_t n) {
  Raw(j, "[");
  for (std::size_t i = 0; i < n && i < v.size(); ++i) {
    if (i) Raw(j, ", ");
    Int(j, v[i]);
  }
  Raw(j, "]");
}

// ---- records ----

// Up to three records of the object starting at record `first` of `records`.
template <typename T, typename Fn>
void FirstThree(Json& j, const std::vector<T>& records, int32_t first, int32_t count, Fn out) {
  Raw(j, "[");
  for (int32_t i = 0; i < count && i < 3; ++i) {
    if (i) Raw(j, ", ");
    out(records[static_cast<std::size_t>(first + i)]);
  }
  Raw(j, "]");
}

void ObjectOut(Json& j, const Scene3D& s, const SceneObject& o) {
  Raw(j, "{");
  Key(j, "name", true), Str(j, o.name);
  IntFields(j, {{"vertexCount", o.vertexCount}, {"faceCount", o.faceCount}, {"vertexOffset", o.vertexOffset},
                {"faceOffset", o.faceOffset}, {"drawNumber", o.drawNumber}, {"markFlag", o.markFlag},
                {"textureNumber", o.textureNumber}, {"nodeId", o.nodeId}, {"posKeyCount", o.posKeyCount},
                {"posKeyFirst", o.posKeyFirst}, {"rotKeyCount", o.rotKeyCount}, {"rotKeyFirst", o.rotKeyFirst}});
  Key(j, "meshAxes");
  Raw(j, "[");
  for (int r = 0; r < 3; ++r) {
    if (r) Raw(j, ", ");
    Floats(j, o.meshAxes[r], 3);
  }
  Raw(j, "]");
  const int32_t v0 = o.vertexOffset / kRecordBytes, f0 = o.faceOffset / kRecordBytes;
  Key(j, "firstVertices");
  FirstThree(j, s.vertices, v0, o.vertexCount, [&](const Point3& p) { Point(j, p); });
  Key(j, "firstFaces");
  FirstThree(j, s.faces, f0, o.faceCount, [&](const Face& f) { Ints(j, {f.a, f.b, f.c}, 3); });
  Key(j, "firstMapCoords");
  FirstThree(j, s.mapCoords, v0, o.vertexCount, [&](const MapCoord& m) {
    const float uv[2] = {m.u, m.v};
    Floats(j, uv, 2);
  });
  std::map<FaceCode, int> codes;
  for (int32_t i = 0; i < o.faceCount; ++i) ++codes[s.faceCodes[static_cast<std::size_t>(f0 + i)]];
  Key(j, "faceCodeCounts");
  Raw(j, "{");
  bool first = true;
  for (const auto& [code, n] : codes) {
    Key(j, std::to_string(code).c_str(), first);
    Int(j, n);
    first = false;
  }
  Raw(j, "}}");
}

void CameraOut(Json& j, const SceneCamera& c) {
  Raw(j, "{");
  Key(j, "name", true), Str(j, c.name);
  IntFields(j, {{"posKeyCount", c.posKeyCount}, {"posKeyFirst", c.posKeyFirst}, {"targetKeyCount", c.targetKeyCount},
                {"targetKeyFirst", c.targetKeyFirst}, {"rollKeyCount", c.rollKeyCount}, {"rollKeyFirst", c.rollKeyFirst}});
  Raw(j, "}");
}

void TcbOut(Json& j, float tension, float continuity, float bias) {
  Key(j, "tension"), Num(j, tension);
  Key(j, "continuity"), Num(j, continuity);
  Key(j, "bias"), Num(j, bias);
}

void PosKeyOut(Json& j, const PosKey& k) {
  Raw(j, "{");
  Key(j, "time", true), Int(j, k.time);
  Key(j, "value"), Point(j, k.value);
  Key(j, "tangentIn"), Point(j, k.tangentIn);
  Key(j, "tangentOut"), Point(j, k.tangentOut);
  TcbOut(j, k.tension, k.continuity, k.bias);
  Raw(j, "}");
}

void RotKeyOut(Json& j, const RotKey& k) {
  Raw(j, "{");
  Key(j, "time", true), Int(j, k.time);
  Key(j, "quat"), QuatOut(j, k.quat);
  Key(j, "axis"), Point(j, k.axis);
  Key(j, "angle"), Num(j, k.angle);
  Key(j, "ctrlIn"), QuatOut(j, k.ctrlIn);
  Key(j, "ctrlOut"), QuatOut(j, k.ctrlOut);
  TcbOut(j, k.tension, k.continuity, k.bias);
  Raw(j, "}");
}

// One JSON array of `records`, one record a line.
template <typename T, typename Fn>
void Lines(Json& j, const std::vector<T>& records, Fn out) {
  Raw(j, "[");
  for (std::size_t i = 0; i < records.size(); ++i) {
    Raw(j, i ? ",\n    " : "\n    ");
    out(records[i]);
  }
  Raw(j, records.empty() ? "]" : "\n  ]");
}

// The view and every object's matrix, in node order, at each frame. The scene is made current
// for the evaluation, as the show does before drawing it.
void TicksOut(Json& j, Scene3D& s, const std::vector<int32_t>& frames) {
  ActivateScene(&s);
  std::vector<Matrix> mats(static_cast<std::size_t>(s.objectCount));
  Lines(j, frames, [&](int32_t frame) {
    Matrix view;
    EvalCamera(frame, view);
    for (int32_t i = 0; i < s.objectCount; ++i) EvalObject(frame, i, view, mats[static_cast<std::size_t>(i)]);
    Raw(j, "{");
    Key(j, "tick", true), Int(j, frame);
    Key(j, "view"), Floats(j, view.m, 12);
    Key(j, "objects");
    Raw(j, "[");
    for (std::size_t i = 0; i < mats.size(); ++i) {
      if (i) Raw(j, ", ");
      Floats(j, mats[i].m, 12);
    }
    Raw(j, "]}");
  });
  ResetScene3D();
}

std::string SceneJson(Scene3D& s, const SceneReadReport& report, const std::vector<int32_t>& frames) {
  Json j;
  Raw(j, "{\n  ");
  Key(j, "objectCount", true), Int(j, s.objectCount);
  Raw(j, ",\n  ");
  Key(j, "objects", true), Lines(j, s.objects, [&](const SceneObject& o) { ObjectOut(j, s, o); });
  Raw(j, ",\n  ");
  Key(j, "cameras", true), Lines(j, s.cameras, [&](const SceneCamera& c) { CameraOut(j, c); });
  Raw(j, ",\n  ");
  Key(j, "nodeOrder", true), Ints(j, s.nodeOrder, s.nodeOrder.size());
  Key(j, "numberedList"), Ints(j, s.numberedList, static_cast<std::size_t>(s.numberedCount));
  Key(j, "sortedList"), Ints(j, s.sortedList, static_cast<std::size_t>(s.sortedCount));
  Raw(j, ",\n  ");
  Key(j, "projScale", true), Num(j, s.projScale);
  Key(j, "nearScale"), Num(j, s.nearScale);
  Key(j, "posKeysUsed"), Int(j, report.posKeysUsed);
  Key(j, "rotKeysUsed"), Int(j, report.rotKeysUsed);
  Raw(j, ",\n  ");
  Key(j, "posKeys", true), Lines(j, s.posKeys, [&](const PosKey& k) { PosKeyOut(j, k); });
  Raw(j, ",\n  ");
  Key(j, "rotKeys", true), Lines(j, s.rotKeys, [&](const RotKey& k) { RotKeyOut(j, k); });
  Raw(j, ",\n  ");
  Key(j, "ticks", true), TicksOut(j, s, frames);
  Raw(j, ",\n  ");
  Key(j, "warnings", true), Lines(j, report.warnings, [&](const std::string& w) { Str(j, w); });
  Raw(j, "\n}\n");
  return j.text;
}

}  // namespace

int SceneCommand(const std::string& path, int item, const std::vector<int32_t>& frames) {
  int64_t offset = 0, size = 0;
  if (item > 0) {
    if (item > kPackItemCount) throw ToolError{"there is no item " + std::to_string(item) + " (items are 1 to 11)"};
    offset = kPackItems[item - 1].item.offset;
    size = kPackItems[item - 1].item.size;
  } else {
    // A file of its own: all of it. The reader refuses anything beyond 1 GiB.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (file) std::fclose(file);
  }
  SceneReaderCarry carry;
  Scene3D scene;
  const SceneReadReport report = ReadSceneFile(path.c_str(), offset, size, carry, scene, true);
  if (!report.error.empty()) {
    std::fputs(report.error.c_str(), stderr);
    if (report.error.back() != '\n') std::fputc('\n', stderr);
    return 1;
  }
  const std::string json = SceneJson(scene, report, frames);
  std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}
