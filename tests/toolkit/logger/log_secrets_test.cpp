#include "toolkit/logger/log_secrets.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/errors/errors.h"

namespace {

namespace secrets = bex::log_secrets;

using rule = void (*)(const char*, std::size_t, bex::log_stream_buffer&);

std::string apply(rule mask, const std::string& text) {
  bex::log_stream_buffer out;
  out.append("kept:");
  mask(text.data(), text.size(), out);
  return std::string(reinterpret_cast<const char*>(out.data()), out.length()).substr(5);
}

struct masking_case {
  const char* text;
  const char* masked;
};

TEST(LogSecretsTest, CommandFramePasswords) {
  const masking_case cases[] = {
      {R"({"c":"logon","cid":"1","pw":"hunter2","client_name":"pub"})",
       R"({"c":"logon","cid":"1","pw":"********","client_name":"pub"})"},
      {R"({"c":"logon", "pw" : "a \"quoted\" one, too"})", R"({"c":"logon", "pw" : "********"})"},
      {R"({"pw":12345,"a":"x"})", R"({"pw":********,"a":"x"})"},
      {R"({"pw":"unterminated)", R"({"pw":"********)"},
      {"<SOAP-ENV:Header><Cmd>logon</Cmd><PW>s3cret</PW></SOAP-ENV:Header>",
       "<SOAP-ENV:Header><Cmd>logon</Cmd><PW>********</PW></SOAP-ENV:Header>"},
      {"20000=logon\x01"
       "20038=s3cret|x\x01"
       "20002=pub\x01\x02",
       "20000=logon\x01"
       "20038=********\x01"
       "20002=pub\x01\x02"},
      {"120038=not a password\x01", "120038=not a password\x01"},
      {R"({"c":"publish","t":"pw","pwd":"x"})", R"({"c":"publish","t":"pw","pwd":"x"})"},
      {"", ""},
      {R"(client[pub] logon command received: {"pw":"a"} then {"pw":"b"})",
       R"(client[pub] logon command received: {"pw":"********"} then {"pw":"********"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(&secrets::maskCommandFrame, c.text), c.masked) << c.text;
}

TEST(LogSecretsTest, CredentialNamedConfigurationValues) {
  const masking_case cases[] = {
      {"<Authentication><Module>ldap</Module><Options><BindPassword>pa55</BindPassword>"
       "<URI>ldap://host</URI></Options></Authentication>",
       "<Authentication><Module>ldap</Module><Options><BindPassword>********</BindPassword>"
       "<URI>ldap://host</URI></Options></Authentication>"},
      {"<ClientSecret><![CDATA[<no>]]></ClientSecret><Token/><KeyFile>k.pem</KeyFile>",
       "<ClientSecret>********</ClientSecret><Token/><KeyFile>k.pem</KeyFile>"},
      {R"(<Transport name="tls" passphrase='p' key="x"><ApiKey a="1">abc</ApiKey></Transport>)",
       R"(<Transport name="tls" passphrase='********' key="x"><ApiKey a="1">********</ApiKey></Transport>)"},
      {"<PASSWORD>never closed", "<PASSWORD>********"},
      {"<!-- a comment --><Name>pub</Name><?xml?></Secret>", "<!-- a comment --><Name>pub</Name><?xml?></Secret>"},
      {"ZARN instance configuration:\n<Private_Key>x</Private_Key>\n<",
       "ZARN instance configuration:\n<Private_Key>********</Private_Key>\n<"},
      {"<a b=", "<a b="},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(&secrets::maskConfiguration, c.text), c.masked) << c.text;
}

TEST(LogSecretsTest, EnvironmentValues) {
  const masking_case cases[] = {
      {"The environment variable 'HOME' was expanded into the configuration file with value '/root'\n",
       "The environment variable 'HOME' was expanded into the configuration file with value '<5 characters>'\n"},
      {"The environment variable 'X' was expanded into the configuration file with value 'it's'\n",
       "The environment variable 'X' was expanded into the configuration file with value '<4 characters>'\n"},
      {"The environment variable 'X' was expanded into the configuration file with value 'cut",
       "The environment variable 'X' was expanded into the configuration file with value '<3 characters>"},
      {"The environment variable 'X' was expanded into the configuration file with value 'a'\n",
       "The environment variable 'X' was expanded into the configuration file with value '<1 character>'\n"},
      {"The environment variable 'ZARN_CONFIG_DIRECTORY' was expanded into the configuration file with value '/etc'\n",
       "The environment variable 'ZARN_CONFIG_DIRECTORY' was expanded into the configuration file with value '/etc'\n"},
      {"some other text 'with quotes'\n", "some other text 'with quotes'\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(&secrets::maskEnvironmentValue, c.text), c.masked) << c.text;
}

TEST(LogSecretsTest, EachMessageGetsItsRule) {
  struct message_case {
    bex::error_id id;
    const char* text;
    const char* masked;
  };
  const message_case cases[] = {
      {bex::errors::E120010, R"(c logon command received: {"pw":"a"})",
       R"(c logon command received: {"pw":"********"})"},
      {bex::errors::E120000, R"(c unknown command. Command received: {"pw":"a"})",
       R"(c unknown command. Command received: {"pw":"********"})"},
      {bex::errors::E121010, R"({"pw":"a"})", R"({"pw":"********"})"},
      {bex::errors::E170003, R"({"pw":"a"})", R"({"pw":"********"})"},
      {bex::errors::E171010, R"({"pw":"a"})", R"({"pw":"********"})"},
      {bex::errors::E020043, R"({"pw":"a"})", R"({"pw":"********"})"},
      {bex::errors::E020044, R"({"pw":"a"})", R"({"pw":"********"})"},
      {bex::errors::E000030, "<Password>a</Password>", "<Password>********</Password>"},
      {bex::errors::E000036, "The environment variable 'P' was expanded into the configuration file with value 'ab'",
       "The environment variable 'P' was expanded into the configuration file with value '<2 characters>'"},
      {bex::errors::E120001, R"({"pw":"a"})", R"({"pw":"a"})"},  // publish: no rule
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secrets::carriesSecrets(c.id), std::string(c.text) != c.masked) << c.text;
    bex::log_stream_buffer text;
    text.append(c.text);
    secrets::maskSecrets(c.id, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), text.length()), c.masked);
  }
}

}  // namespace
