#include <cstring>

#include "toolkit/util/escape.h"
#include "toolkit/util/ostr_stream.h"
#include "zarn/crc/zarn_crc64.h"
#include "zarn/engine/zarn_global.h"
#include "zarn/engine/zarn_global_state.h"

namespace zarn::zarn_global {

namespace {

constexpr std::uint64_t kHashStart = 0xFFFFFFFFFFFFFFFFull;
constexpr unsigned char kNameSeparator = 0x01;

zarn_string decimal(std::uint64_t value) {
  bex::string_ostr_stream out(16);
  out << value;
  return out.move();
}

// The name and group are escaped so that a quote, backslash or markup character in them cannot break the
// header of every message; plain names come out unchanged.
zarn_string preamble(const zarn_string& name, const zarn_string& group) {
  bex::string_ostr_stream out(16 + name.length() + group.length());
  out.append("{\"source\":\"", 11);
  out << escape_json(name);
  out.append("\",\"group\":\"", 11);
  out << escape_json(group);
  out.append("\",", 2);
  return out.move();
}

zarn_string sourceElement(const zarn_string& name) {
  bex::string_ostr_stream out(8 + name.length());
  out.append("<Src>", 5);
  out << ostr_escaping::sgml(name);
  out.append("</Src>", 6);
  return out.move();
}

}  // namespace

namespace _zarn_global_detail {

void setIdentity(const zarn_string& configuredName, const zarn_string& configuredGroup) {
  instance_identity& id = state().identity;
  id.name = configuredName.empty() ? zarn_string("ZARN") : configuredName;
  id.group = configuredGroup.empty() ? id.name : configuredGroup;
  id.nameHash = crc::crc64(id.name.data(), id.name.length(), kHashStart);
  id.groupNameHash = crc::crc64(id.group.data(), id.group.length(), kHashStart);
  id.sourceGroupNameHash = instance::computeSourceGroupNameHash(id.name, id.group);
  id.nameHashAsString = decimal(id.nameHash);
  id.sourceGroupPreamble = preamble(id.name, id.group);
  id.xmlSource = sourceElement(id.name);
}

}  // namespace _zarn_global_detail

namespace instance {

std::uint64_t computeSourceGroupNameHash(const zarn_string& first, const zarn_string& second) {
  std::uint64_t hash = crc::crc64(first.data(), first.length(), kHashStart);
  crc::crc64_R(&kNameSeparator, 1, hash);
  crc::crc64_R(second.data(), second.length(), hash);
  return hash;
}

std::uint64_t autoSeqNameHash(std::uint64_t seed, unsigned char byte) {
  const zarn_string& instanceName = _zarn_global_detail::state().identity.name;
  std::uint64_t hash = crc::crc64(&byte, 1, seed);
  crc::crc64_R(instanceName.data(), instanceName.length(), hash);
  return hash;
}

const zarn_string& name() { return _zarn_global_detail::state().identity.name; }
const zarn_string& nameHandle() { return name(); }
const zarn_string& group() { return _zarn_global_detail::state().identity.group; }
const zarn_string& groupHandle() { return group(); }
const zarn_string& nameHashAsString() { return _zarn_global_detail::state().identity.nameHashAsString; }
const zarn_string& sourceGroupPreamble() { return _zarn_global_detail::state().identity.sourceGroupPreamble; }
std::uint64_t nameHash() { return _zarn_global_detail::state().identity.nameHash; }
std::uint64_t groupNameHash() { return _zarn_global_detail::state().identity.groupNameHash; }
std::uint64_t sourceGroupNameHash() { return _zarn_global_detail::state().identity.sourceGroupNameHash; }

}  // namespace instance

namespace xml {

const zarn_string& sourceString() { return _zarn_global_detail::state().identity.xmlSource; }

std::uint64_t appendSource(char* destination) {
  const zarn_string& source = sourceString();
  std::memcpy(destination, source.data(), source.length());
  return source.length();
}

}  // namespace xml

}  // namespace zarn::zarn_global
