// The framework's ordered list with POSITION iteration.
#pragma once

#include <cstddef>
#include <utility>

struct __POSITION {};
using POSITION = __POSITION*;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
    struct Node : __POSITION {
        Node* next = nullptr;
        Node* prev = nullptr;
        TYPE data;
        explicit Node(ARG_TYPE value) : data(value) {}
    };

public:
    // The block size is the framework's allocation granularity; nodes are
    // allocated one by one here.
    explicit CList(int nBlockSize = 10) { (void)nBlockSize; }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { RemoveAll(); }

    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    TYPE& GetHead() { return m_head->data; }
    const TYPE& GetHead() const { return m_head->data; }
    TYPE& GetTail() { return m_tail->data; }
    const TYPE& GetTail() const { return m_tail->data; }

    POSITION AddTail(ARG_TYPE value)
    {
        Node* n = new Node(value);
        n->prev = m_tail;
        if (m_tail)
            m_tail->next = n;
        else
            m_head = n;
        m_tail = n;
        ++m_count;
        return n;
    }

    POSITION AddHead(ARG_TYPE value)
    {
        Node* n = new Node(value);
        n->next = m_head;
        if (m_head)
            m_head->prev = n;
        else
            m_tail = n;
        m_head = n;
        ++m_count;
        return n;
    }

    TYPE RemoveHead()
    {
        Node* n = m_head;
        TYPE value = std::move(n->data);
        Unlink(n);
        return value;
    }

    TYPE RemoveTail()
    {
        Node* n = m_tail;
        TYPE value = std::move(n->data);
        Unlink(n);
        return value;
    }

    void RemoveAt(POSITION pos) { Unlink(static_cast<Node*>(pos)); }

    void RemoveAll()
    {
        while (m_head)
            Unlink(m_head);
    }

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }

    TYPE& GetNext(POSITION& pos)
    {
        Node* n = static_cast<Node*>(pos);
        pos = n->next;
        return n->data;
    }
    const TYPE& GetNext(POSITION& pos) const
    {
        Node* n = static_cast<Node*>(pos);
        pos = n->next;
        return n->data;
    }
    TYPE& GetPrev(POSITION& pos)
    {
        Node* n = static_cast<Node*>(pos);
        pos = n->prev;
        return n->data;
    }
    TYPE& GetAt(POSITION pos) { return static_cast<Node*>(pos)->data; }
    const TYPE& GetAt(POSITION pos) const { return static_cast<Node*>(pos)->data; }

    POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const
    {
        Node* n = startAfter ? static_cast<Node*>(startAfter)->next : m_head;
        for (; n; n = n->next)
            if (n->data == value)
                return n;
        return nullptr;
    }

private:
    void Unlink(Node* n)
    {
        if (n->prev)
            n->prev->next = n->next;
        else
            m_head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            m_tail = n->prev;
        delete n;
        --m_count;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};
