// The framework's ordered list with POSITION iteration.
#pragma once

#include <cstddef>
#include <utility>

struct __POSITION {};
using POSITION = __POSITION*;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
    // Deriving from __POSITION lets a Node pointer serve as the POSITION handle, which GetNext
    // casts back.
    struct Node : __POSITION {
        Node* next = nullptr;
        Node* prev = nullptr;
        TYPE data;
        explicit Node(ARG_TYPE value)
            : data(value) {}
    };

public:
    // The block size is the framework's allocation granularity; nodes are
    // allocated one by one here.
    explicit CList(int nBlockSize = 10) { (void)nBlockSize; }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() { RemoveAll(); }

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Both accessors read through a null pointer on an empty list, so callers must check IsEmpty
    // first.
    TYPE& GetHead() { return m_head->data; }
    TYPE& GetTail() { return m_tail->data; }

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

    // The list must not be empty. The data is moved out before Unlink deletes the node.
    TYPE RemoveHead()
    {
        Node* n = m_head;
        TYPE value = std::move(n->data);
        Unlink(n);
        return value;
    }

    void RemoveAll()
    {
        while (m_head)
            Unlink(m_head);
    }

    POSITION GetHeadPosition() const { return m_head; }

    // This returns the element at pos and moves pos to the next node. After the tail, pos becomes
    // null, which ends the loop started from GetHeadPosition.
    TYPE& GetNext(POSITION& pos)
    {
        Node* n = static_cast<Node*>(pos);
        pos = n->next;
        return n->data;
    }

private:
    // Relinks the node's neighbours, or moves m_head and m_tail when the node is at an end, then
    // frees the node and lowers the count.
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
