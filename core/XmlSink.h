// Where XML is written element by element: into a libxml++ tree, or straight as the text
// libxml2's formatted writer makes of that tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xmlpp {
class Element;
}

// Writing goes into the open element: start opens a child of it, end closes it again.
// An element holds either child elements or one text.
class XmlSink {
 public:
  virtual ~XmlSink() = default;
  virtual void start(const std::string& name) = 0;
  virtual void attribute(const std::string& name, const std::string& value) = 0;
  // A number attribute in decimal.
  virtual void attribute(const std::string& name, long value);
  virtual void text(const std::string& content) = 0;
  virtual void end() = 0;
};

// Adds to an existing element of a libxml++ document.
class XmlDomSink final : public XmlSink {
 public:
  explicit XmlDomSink(xmlpp::Element* element) : m_open(element) {}
  using XmlSink::attribute;
  void start(const std::string& name) override;
  void attribute(const std::string& name, const std::string& value) override;
  void text(const std::string& content) override;
  void end() override;

 private:
  xmlpp::Element* m_open;
};

// A whole document as write_to_string_formatted gives it for the same tree, byte for byte:
// large files are written without building the tree. The first start opens the root element.
class XmlTextSink final : public XmlSink {
 public:
  // Takes the next piece of the text.
  typedef std::function<void(const char* data, size_t size)> Output;

  // Without output the text is kept whole in str(); with it, handed on in pieces as it grows
  // and completely once the root element is closed.
  explicit XmlTextSink(Output output = nullptr);
  void start(const std::string& name) override;
  void attribute(const std::string& name, const std::string& value) override;
  void attribute(const std::string& name, long value) override;
  void text(const std::string& content) override;
  void end() override;
  // The text not handed on: without output, the complete document once the root is closed.
  const std::string& str() const { return m_out; }

 private:
  void closeStartTag();
  void indent(size_t level);
  void handOn();

  Output m_output;
  std::string m_out;
  std::vector<std::string> m_names;  // of the open elements, outermost first
  bool m_startTagOpen = false;
  bool m_hasText = false;
};
